#pragma once

namespace Tarquil {

class TParser;

// Registers the built-in function library on the evaluator, in the library's fixed order.
void RegisterBuiltins(TParser& parser);

} // namespace Tarquil

#include "guarded.h"

#include "platform/rtl/exceptions.h"
#include "uiservices.h"

namespace Tarquil {

void ReportException(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            Ui().ShowError(e.Message());
        } catch (const std::exception& e) {
            Ui().ShowError(QString::fromUtf8(e.what()));
        } catch (...) {
            Ui().ShowError(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // Showing the error failed as well; Qt must still not see it.
    }
}

} // namespace Tarquil

#pragma once

#include "component.h"

namespace Tarquil {

// The data module: a plain owner of datasets, fields, queries and data sources.
class TDM : public TComponent {
    Q_OBJECT
public:
    explicit TDM(TComponent* owner = nullptr)
        : TComponent(owner)
    {
    }
};

} // namespace Tarquil

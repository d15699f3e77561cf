#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace Tarquil {

// An attribute text cut into its "$" forms, kept so that the same text is scanned once and its
// expressions reach the evaluator as the same strings every time.
struct TInterpolationPart {
    enum TKind { Literal, Expression, Title, Do };
    TKind Kind = Literal;
    QString Text;
};

using TInterpolationPlan = QList<TInterpolationPart>;

class TInterpolationCache {
public:
    const TInterpolationPlan& Plan(const QString& text);

private:
    static constexpr int MaxPlans = 4096;
    QHash<QString, std::shared_ptr<const TInterpolationPlan>> FPlans;
    std::shared_ptr<const TInterpolationPlan> FLast; // kept alive while the cache is renewed
};

TInterpolationPlan ScanInterpolation(const QString& text);

} // namespace Tarquil

#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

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
    // The text's plan; it stays valid while a TUse of the cache lives.
    const TInterpolationPlan& Plan(const QString& text);

    // An interpolation running: plans the cache drops meanwhile are kept until the last one ends.
    class TUse {
    public:
        explicit TUse(TInterpolationCache& cache)
            : FCache(cache)
        {
            ++FCache.FActive;
        }
        ~TUse()
        {
            if (--FCache.FActive == 0)
                FCache.FRetired.clear();
        }
        TUse(const TUse&) = delete;
        TUse& operator=(const TUse&) = delete;

    private:
        TInterpolationCache& FCache;
    };

private:
    using TPlans = QHash<QString, std::shared_ptr<const TInterpolationPlan>>;
    static constexpr int MaxPlans = 4096;
    TPlans FPlans;
    std::shared_ptr<const TInterpolationPlan> FLast; // kept alive while the cache is renewed
    int FActive = 0;
    std::vector<TPlans> FRetired;
};

TInterpolationPlan ScanInterpolation(const QString& text);

} // namespace Tarquil

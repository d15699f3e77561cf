/*
 * Fills one process-wide settings object from glibc locale data and from a configured date
 * pattern. The start-up path asks setlocale for the current locale names, opens one locale handle
 * per category and copies day names, month names and currency details out of it. Whatever a locale
 * leaves open keeps its earlier value, so the defaults show through. The date pattern step writes
 * other fields than the locale step, so the two may run in either order, but a reset undoes both
 * and has to come first.
 */
#include "formatsettings.h"

#include "ansicodepage.h"
#include "trim.h"

#include <QStringDecoder>

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace Tarquil {

namespace {

// An empty name counts as C too, because newlocale would read it as a request to consult the
// environment. The prefix test catches "C.UTF-8".
bool IsCLocale(const QByteArray& name)
{
    return name.isEmpty() || name == "C" || name == "POSIX" || name.startsWith("C.");
}

// The locale the system takes for an ANSI code page when the user names none.
QByteArray CodePageLocale(int codePage)
{
    // An empty name is passed on bare, so that ".UTF-8" alone never reaches newlocale.
    const QByteArray name = AnsiCodePage::LocaleName(codePage);
    return name.isEmpty() ? name : name + ".UTF-8";
}

// One glibc locale for a category, with its character set (LC_CTYPE) to read its texts by.
class TLocaleData {
public:
    TLocaleData(int categoryMask, const QByteArray& name, int codePage)
    {
        // CODESET is read from LC_CTYPE. Without it in the mask the handle would report the C
        // character set and names in other scripts would decode wrongly.
        const int mask = categoryMask | LC_CTYPE_MASK;
        if (!IsCLocale(name))
            FHandle = newlocale(mask, name.constData(), locale_t(0));
        // Reached with no handle both for a C locale and for a name newlocale refused. If the
        // fallback fails as well, the handle stays null and the object tests false.
        if (FHandle == locale_t(0)) {
            const QByteArray fallback = CodePageLocale(codePage);
            if (!fallback.isEmpty())
                FHandle = newlocale(mask, fallback.constData(), locale_t(0));
        }
    }
    ~TLocaleData()
    {
        if (FHandle != locale_t(0))
            freelocale(FHandle);
    }
    // The handle has one owner; a copy would free it twice.
    TLocaleData(const TLocaleData&) = delete;
    TLocaleData& operator=(const TLocaleData&) = delete;

    explicit operator bool() const { return FHandle != locale_t(0); }

    // The item's text without the blanks some locales pad names with (" 7月").
    QString Text(nl_item item) const
    {
        const QByteArray bytes(nl_langinfo_l(item, FHandle));
        const QByteArray codeset(nl_langinfo_l(CODESET, FHandle));
        QStringDecoder decoder(codeset.constData());
        // A character set Qt has no decoder for is read as UTF-8.
        return Trim(decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes));
    }
    // A one-byte number item; CHAR_MAX where the locale leaves it open.
    int Number(nl_item item) const { return static_cast<unsigned char>(nl_langinfo_l(item, FHandle)[0]); }

private:
    locale_t FHandle = locale_t(0);
};

// The names that fill a full table, or none.
template <size_t N> void TakeNames(QString (&names)[N], const TLocaleData& data, nl_item first)
{
    // Names are gathered in a local table first: one missing name leaves the target whole instead
    // of mixing two languages.
    QString taken[N];
    for (size_t i = 0; i < N; ++i) {
        // Relies on the items of a group being consecutive. DAY_1 is Sunday and MON_1 January,
        // which matches the order of the tables.
        taken[i] = data.Text(nl_item(first + int(i)));
        if (taken[i].isEmpty())
            return;
    }
    for (size_t i = 0; i < N; ++i)
        names[i] = taken[i];
}

// The platform's negative currency formats 0..15 from the POSIX sign position (0 parentheses,
// 1 sign first, 2 sign last, 3 sign right before the symbol, 4 right after it).
int NegativeCurrencyFormat(bool symbolFirst, bool space, int signPosition)
{
    // Rows are the sign position, columns tell whether a space separates symbol and amount. Symbol
    // first, no space, position 1 gives before[1][0] = 1, "-$1". The caller must keep the position
    // within 0..4.
    static const int before[5][2] = { { 0, 14 }, { 1, 9 }, { 3, 11 }, { 1, 9 }, { 2, 12 } };
    static const int after[5][2] = { { 4, 15 }, { 5, 8 }, { 7, 10 }, { 6, 13 }, { 7, 10 } };
    return (symbolFirst ? before : after)[signPosition][space ? 1 : 0];
}

void TakeCurrency(TFormatSettings& fs, const TLocaleData& data)
{
    const QString sign = data.Text(CURRENCY_SYMBOL);
    // Without a symbol the other currency items are ignored too, so the old format stays complete.
    if (sign.isEmpty())
        return;
    fs.CurrencyString = sign;
    const int positiveFirst = data.Number(P_CS_PRECEDES);
    const int positiveSpace = data.Number(P_SEP_BY_SPACE);
    // An open item reads as CHAR_MAX and fails these limits. A symbol after the amount with a
    // space gives 1 + 2 = 3, "1 $".
    if (positiveFirst <= 1 && positiveSpace <= 2)
        fs.CurrencyFormat = (positiveFirst ? 0 : 1) + (positiveSpace ? 2 : 0);
    const int negativeFirst = data.Number(N_CS_PRECEDES);
    const int negativeSpace = data.Number(N_SEP_BY_SPACE);
    const int signPosition = data.Number(N_SIGN_POSN);
    if (negativeFirst <= 1 && negativeSpace <= 2 && signPosition <= 4)
        fs.NegCurrFormat = NegativeCurrencyFormat(negativeFirst != 0, negativeSpace != 0, signPosition);
    const int decimals = data.Number(FRAC_DIGITS);
    // Number formatting takes 0 to 18 decimals; the limit also drops an open item.
    if (decimals <= 18)
        fs.CurrencyDecimals = decimals;
}

} // namespace

TFormatSettings& FormatSettings()
{
    // Built on first use, so code running during static initialization can call this.
    static TFormatSettings settings;
    return settings;
}

void ResetFormatSettings()
{
    FormatSettings() = TFormatSettings();
}

void ApplyLocale(
    TFormatSettings& fs, const QByteArray& timeLocale, const QByteArray& monetaryLocale, int codePage)
{
    if (const TLocaleData time(LC_TIME_MASK, timeLocale, codePage); time) {
        TakeNames(fs.LongDayNames, time, DAY_1);
        TakeNames(fs.ShortDayNames, time, ABDAY_1);
        TakeNames(fs.LongMonthNames, time, MON_1);
        TakeNames(fs.ShortMonthNames, time, ABMON_1);
    }
    if (const TLocaleData monetary(LC_MONETARY_MASK, monetaryLocale, codePage); monetary)
        TakeCurrency(fs, monetary);
}

void ApplyUserLocale()
{
    // A null second argument only queries. The returned text may be overwritten by the next
    // setlocale call, hence the copy before LC_MONETARY is asked.
    const char* time = std::setlocale(LC_TIME, nullptr);
    const QByteArray timeLocale(time != nullptr ? time : "C");
    const char* monetary = std::setlocale(LC_MONETARY, nullptr);
    const QByteArray monetaryLocale(monetary != nullptr ? monetary : "C");
    ApplyLocale(FormatSettings(), timeLocale, monetaryLocale, AnsiCodePage::System().Number());
}

void ApplyDateFormat(const QString& dateFormat)
{
    TFormatSettings& fs = FormatSettings();
    fs.ShortDateFormat = dateFormat;
    fs.LongDateFormat = dateFormat;
    fs.DateSeparator = u'/';
    fs.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeSeparator = u':';
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
}

} // namespace Tarquil

/*
 * Converts date-time doubles to and from calendar parts, expands letter patterns into text, and
 * scans text back into doubles. Decoding goes through SplitDateTime, which rounds to whole
 * milliseconds and checks the range, so the date, time and weekday of one value agree. Formatting
 * uses one TDateTimeWriter per call, which decodes on first need and expands nested formats into
 * the same Result. Parsing moves a TScanner along the text and leaves range checks to
 * TryEncodeDate and TryEncodeTime; the caller must still test AtEnd, since the scan functions stop
 * at trailing text without refusing it.
 */
#include "datetimetext.h"

#include "exceptions.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>

namespace Tarquil {

namespace {

constexpr int64_t MSecsPerDay = 86400000;
constexpr int UnixDateDelta = 25569; // 1970-01-01 as a date number
constexpr double MinDateTime = -693593.0; // 0001-01-01
constexpr double MaxDateTime = 2958466.0; // 10000-01-01, exclusive

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Counts the year from March, so January and February belong to the year before and a leap day
    // falls at the end, where it shifts no later month.
    y -= m <= 2;
    // Eras are blocks of 400 years, 146097 days each; the - 399 makes the division round down for
    // negative years, which keeps yoe in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 2 / 5 + 0 = 0, 1 January gives (153 * 10
    // + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. The latter has era 4 and doe 135080,
    // and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0 to February as 11, so 10 and 11 are January and February,
    // which belong to the next calendar year.
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// The date number and the milliseconds of the day; for negative date-times the time is still
// counted forward from midnight (the fraction's absolute value).
void SplitDateTime(double dateTime, int64_t& date, int64_t& msec)
{
    // Runs before the cast to int64_t, which is undefined for NaN and values too large. The lower
    // bound lies a day further down because -693593.5 is still noon of the first day.
    if (!std::isfinite(dateTime) || dateTime <= MinDateTime - 1 || dateTime >= MaxDateTime)
        throw EConvertError(QStringLiteral("Invalid argument to date decode"));
    // Rounding before the split lets the time carry into the day: 1.9999999999 becomes 172800000,
    // which is day 2 at 00:00 and not day 1 at 23:59:59.999.
    const int64_t total = int64_t(std::nearbyint(dateTime * double(MSecsPerDay)));
    // Division truncates toward zero, so -1.5 gives total -129600000, date -1 and msec 43200000
    // (12:00). A floor would give day -2.
    date = total / MSecsPerDay;
    msec = (total < 0 ? -total : total) % MSecsPerDay;
    if (date < int64_t(MinDateTime) || date >= int64_t(MaxDateTime))
        throw EConvertError(QStringLiteral("Invalid argument to date decode"));
}

int CurrentYear()
{
    return QDate::currentDate().year();
}

// Pattern expansion state shared across nested formats (ddddd, c, t ...).
class TDateTimeWriter {
public:
    // fs is kept by reference and must outlive the writer.
    TDateTimeWriter(double dateTime, const TFormatSettings& fs)
        : FDateTime(dateTime)
        , FFs(fs)
    {
    }

    void Append(QStringView format);
    QString Result;

private:
    double FDateTime;
    const TFormatSettings& FFs;
    int FLevel = 0;
    // Set by an hour field that sees a marker ahead, or by the marker itself. It is never cleared,
    // so later hour fields, nested formats included, stay on the 12-hour clock.
    bool FUse12Hour = false;
    bool FHaveDate = false;
    bool FHaveTime = false;
    int FYear = 0, FMonth = 0, FDay = 0;
    int FHour = 0, FMinute = 0, FSecond = 0, FMSec = 0;

    void GetDate()
    {
        if (!FHaveDate) {
            DecodeDate(FDateTime, FYear, FMonth, FDay);
            FHaveDate = true;
        }
    }
    void GetTime()
    {
        if (!FHaveTime) {
            DecodeTime(FDateTime, FHour, FMinute, FSecond, FMSec);
            FHaveTime = true;
        }
    }
    void AppendNumber(int value, int digits)
    {
        Result += QString::number(value).rightJustified(digits, u'0');
    }
};

bool StartsWithNoCase(QStringView text, qsizetype pos, QStringView what)
{
    return text.size() - pos >= what.size()
        && text.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Reads one token at a time: a run of one character picks a field and its length picks the form.
// Output and decoded parts are shared with nested calls, while lastToken is local to each format.
void TDateTimeWriter::Append(QStringView format)
{
    // Two levels of nesting at most: a date format that names itself cannot recurse.
    if (FLevel >= 2)
        return;
    ++FLevel;
    // The last letter token, needed to tell minutes from months. Separators and quoted text leave
    // it alone, so the "m" in "h:mm" still follows an H.
    QChar lastToken = u' ';
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar starter = format[i++];
        // Repeats of the very same character (letter case included).
        auto count = [&] {
            int c = 1;
            while (i < n && format[i] == starter) {
                ++i;
                ++c;
            }
            return c;
        };
        // Only the token is folded to upper case; starter keeps its case for count() and for
        // literal output, so "dD" is two one-letter day fields.
        QChar token = starter;
        if (token.unicode() >= 'a' && token.unicode() <= 'z')
            token = QChar(token.unicode() - 32);
        if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        switch (token.unicode()) {
        case 'Y': {
            const int c = count();
            GetDate();
            if (c <= 2)
                AppendNumber(FYear % 100, 2);
            else
                AppendNumber(FYear, 4);
            break;
        }
        case 'M': {
            const int c = count();
            GetDate();
            if (c <= 2)
                AppendNumber(FMonth, c);
            else if (c == 3)
                Result += FFs.ShortMonthNames[FMonth - 1];
            else
                Result += FFs.LongMonthNames[FMonth - 1];
            break;
        }
        case 'D': {
            const int c = count();
            if (c <= 2) {
                GetDate();
                AppendNumber(FDay, c);
            } else if (c == 3) {
                Result += FFs.ShortDayNames[DayOfWeek(FDateTime) - 1];
            } else if (c == 4) {
                Result += FFs.LongDayNames[DayOfWeek(FDateTime) - 1];
            } else if (c == 5) {
                Append(FFs.ShortDateFormat);
            } else {
                Append(FFs.LongDateFormat);
            }
            break;
        }
        case 'H': {
            int c = count();
            GetTime();
            // The 12-hour clock applies when an am/pm marker follows before the next hour field.
            bool quoted = false;
            // Looks ahead because the hour is written before its marker is reached, and only
            // within the current format. In "h:nn am/pm" the scan stops at the "a" and switches
            // the clock.
            for (qsizetype p = i; p < n; ++p) {
                const QChar ch = format[p];
                if ((ch == u'a' || ch == u'A') && !quoted) {
                    if (StartsWithNoCase(format, p, u"am/pm") || StartsWithNoCase(format, p, u"a/p")
                        || StartsWithNoCase(format, p, u"ampm"))
                        FUse12Hour = true;
                    break;
                }
                if (ch == u'h' || ch == u'H')
                    break;
                if (ch == u'\'' || ch == u'"')
                    quoted = !quoted;
            }
            int h = FHour;
            if (FUse12Hour) {
                if (h == 0)
                    h = 12;
                else if (h > 12)
                    h -= 12;
            }
            AppendNumber(h, c > 2 ? 2 : c);
            break;
        }
        case 'N': {
            const int c = count();
            GetTime();
            AppendNumber(FMinute, c > 2 ? 2 : c);
            break;
        }
        case 'S': {
            const int c = count();
            GetTime();
            AppendNumber(FSecond, c > 2 ? 2 : c);
            break;
        }
        case 'Z': {
            const int c = count();
            GetTime();
            AppendNumber(FMSec, c > 3 ? 3 : c);
            break;
        }
        case 'T': {
            const int c = count();
            Append(c == 1 ? FFs.ShortTimeFormat : FFs.LongTimeFormat);
            break;
        }
        case 'A': {
            GetTime();
            // i already stands past the first letter, so matching starts at i - 1 and the advances
            // below are the marker's length less one: 4, 2 and 3.
            const qsizetype p = i - 1;
            if (StartsWithNoCase(format, p, u"am/pm")) {
                // The marker keeps the letter case written in the pattern.
                Result += format.mid(FHour >= 12 ? p + 3 : p, 2);
                i += 4;
                FUse12Hour = true;
            } else if (StartsWithNoCase(format, p, u"a/p")) {
                Result += format.mid(FHour >= 12 ? p + 2 : p, 1);
                i += 2;
                FUse12Hour = true;
            } else if (StartsWithNoCase(format, p, u"ampm")) {
                Result += FHour < 12 ? FFs.TimeAMString : FFs.TimePMString;
                i += 3;
                FUse12Hour = true;
            } else {
                Result += starter;
            }
            break;
        }
        case 'C': {
            count();
            Append(FFs.ShortDateFormat);
            GetTime();
            // Tests the decoded parts, so a time that rounds to 0 ms counts as midnight and is
            // left out.
            if (FHour != 0 || FMinute != 0 || FSecond != 0 || FMSec != 0) {
                Result += u' ';
                Append(FFs.LongTimeFormat);
            }
            break;
        }
        case '/':
            if (!FFs.DateSeparator.isNull())
                Result += FFs.DateSeparator;
            break;
        case ':':
            if (!FFs.TimeSeparator.isNull())
                Result += FFs.TimeSeparator;
            break;
        case '\'':
        case '"': {
            const qsizetype start = i;
            // The text runs to the same kind of quote, so the other kind can stand inside it;
            // without a closing quote it runs to the end of the format.
            while (i < n && format[i] != starter)
                ++i;
            Result += format.mid(start, i - start);
            if (i < n)
                ++i;
            break;
        }
        default:
            Result += starter;
            break;
        }
    }
    --FLevel;
}

// Scanning of date and time texts: blanks are skipped before every part.
class TScanner {
public:
    explicit TScanner(QStringView text)
        : FText(text)
    {
    }

    // Index of the next unread character. A failed Char, Number or Symbol may have moved it past
    // blanks, but past nothing else.
    qsizetype Pos = 0;

    bool AtEnd() const { return Pos >= FText.size(); }
    void SkipBlanks()
    {
        while (Pos < FText.size() && FText[Pos] == u' ')
            ++Pos;
    }
    bool Char(QChar ch)
    {
        SkipBlanks();
        if (Pos < FText.size() && FText[Pos] == ch) {
            ++Pos;
            return true;
        }
        return false;
    }
    // At most four digits are taken (the value stops growing past 999).
    bool Number(int& value, int& length)
    {
        SkipBlanks();
        qsizetype p = Pos;
        int v = 0;
        // Stops once v reaches 1000: "20240305" yields 2024 and leaves "0305" unread. Leading
        // zeros do not raise v but do count in length.
        while (p < FText.size() && FText[p] >= u'0' && FText[p] <= u'9' && v < 1000) {
            v = v * 10 + (FText[p].unicode() - '0');
            ++p;
        }
        if (p == Pos)
            return false;
        length = int(p - Pos);
        value = v;
        Pos = p;
        return true;
    }
    bool Symbol(const QString& symbol)
    {
        SkipBlanks();
        if (!symbol.isEmpty() && StartsWithNoCase(FText, Pos, symbol)) {
            Pos += symbol.size();
            return true;
        }
        return false;
    }

private:
    QStringView FText;
};

enum class TDateOrder { MDY, DMY, YMD };

// The first of the letters y, m and d in the short date format decides.
TDateOrder DateOrder(const QString& format)
{
    for (QChar c : format) {
        switch (c.toUpper().unicode()) {
        case 'Y':
            return TDateOrder::YMD;
        case 'M':
            return TDateOrder::MDY;
        case 'D':
            return TDateOrder::DMY;
        default:
            break;
        }
    }
    return TDateOrder::MDY;
}

// Needs two numbers with the date separator between them; a second separator makes a third number
// compulsory. date is written only when the parts form a real date, but s moves on even on
// failure, so a retry needs a new scanner.
bool ScanDate(TScanner& s, double& date, const TFormatSettings& fs)
{
    const TDateOrder order = DateOrder(fs.ShortDateFormat);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    int y = 0, m = 0, d = 0;
    if (!(s.Number(n1, l1) && s.Char(fs.DateSeparator) && s.Number(n2, l2)))
        return false;
    if (s.Char(fs.DateSeparator)) {
        if (!s.Number(n3, l3))
            return false;
        // The digits typed, not the value, decide about the century: "24" is windowed, "0024"
        // stays the year 24.
        int yearLength = l3;
        switch (order) {
        case TDateOrder::MDY:
            y = n3, m = n1, d = n2;
            break;
        case TDateOrder::DMY:
            y = n3, m = n2, d = n1;
            break;
        case TDateOrder::YMD:
            y = n1, m = n2, d = n3, yearLength = l1;
            break;
        }
        if (yearLength <= 2) {
            // Two-digit years fall in the century window that ends this many years ahead.
            const int base = CurrentYear() - fs.TwoDigitYearCenturyWindow;
            // With a window of 50 in 2024, base is 1974: 80 becomes 1980 and stays, 30 becomes
            // 1930 and moves on to 2030. A window of 0 keeps the current century.
            y += base / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < base)
                y += 100;
        }
    } else {
        // Two numbers: month and day (day first for day-first formats) of this year.
        y = CurrentYear();
        if (order == TDateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    s.Char(fs.DateSeparator);
    s.SkipBlanks();
    return TryEncodeDate(y, m, d, date);
}

// The marker may stand before the hour or after the last part; the second place is tried only when
// the first had none. Minutes, seconds and milliseconds are optional, but a separator must be
// followed by its number.
bool ScanTime(TScanner& s, double& time, const TFormatSettings& fs)
{
    auto am = [&] { return s.Symbol(fs.TimeAMString) || s.Symbol(QStringLiteral("AM")); };
    auto pm = [&] { return s.Symbol(fs.TimePMString) || s.Symbol(QStringLiteral("PM")); };
    int baseHour = -1;
    if (am())
        baseHour = 0;
    else if (pm())
        baseHour = 12;
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!s.Number(hour, length))
        return false;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(minute, length))
            return false;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(second, length))
                return false;
            // The number counts milliseconds and is not a decimal fraction: "1:00:00.5" is 5 ms.
            if (s.Char(fs.DecimalSeparator) && !s.Number(msec, length))
                return false;
        }
    }
    if (baseHour < 0) {
        if (am())
            baseHour = 0;
        else if (pm())
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker, only 1 to 12 are hours. 12 is turned to 0 first, so 12 AM gives 0, 12 PM
        // gives 12 and 1 PM gives 13.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    s.SkipBlanks();
    return TryEncodeTime(hour, minute, second, msec, time);
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// date is left untouched on failure, which the scan functions pass on to their callers.
bool TryEncodeDate(int year, int month, int day, double& date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    date = double(DaysFromCivil(year, month, day) + UnixDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& time)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return false;
    // Whole milliseconds are summed first and divided once, so noon is exactly 43200000 / 86400000
    // = 0.5.
    time = double(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec) / double(MSecsPerDay);
    return true;
}

double EncodeDate(int year, int month, int day)
{
    double date = 0;
    if (!TryEncodeDate(year, month, day, date))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return date;
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    double time = 0;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return time;
}

void DecodeDate(double date, int& year, int& month, int& day)
{
    int64_t days = 0, msec = 0;
    SplitDateTime(date, days, msec);
    CivilFromDays(days - UnixDateDelta, year, month, day);
}

void DecodeTime(double date, int& hour, int& minute, int& second, int& msec)
{
    int64_t days = 0, ms = 0;
    SplitDateTime(date, days, ms);
    msec = int(ms % 1000);
    ms /= 1000;
    second = int(ms % 60);
    ms /= 60;
    minute = int(ms % 60);
    hour = int(ms / 60);
}

int DayOfWeek(double date)
{
    int64_t days = 0, msec = 0;
    SplitDateTime(date, days, msec);
    // 1899-12-30 was a Saturday.
    int64_t w = (days + 6) % 7;
    // % keeps the sign of a negative day: day -8 gives -2, then 5, and the result 6 is Friday.
    if (w < 0)
        w += 7;
    return int(w) + 1;
}

double Now()
{
    // A single clock reading supplies both parts; separate ones could fall on either side of
    // midnight and be a day off.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

double Date()
{
    const QDate d = QDate::currentDate();
    return EncodeDate(d.year(), d.month(), d.day());
}

double Time()
{
    const QTime t = QTime::currentTime();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

QString FormatDateTime(const QString& pattern, double dateTime, const TFormatSettings& fs)
{
    TDateTimeWriter writer(dateTime, fs);
    writer.Append(pattern.isEmpty() ? QStringView(u"c") : QStringView(pattern));
    return writer.Result;
}

QString DateTimeToStr(double dateTime, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("c"), dateTime, fs);
}

QString VarDateToStr(double dateTime, const TFormatSettings& fs)
{
    // Day 0 reaches from -1 to 1 exclusive: a negative value's fraction is the time after midnight.
    if (dateTime > -1 && dateTime < 1)
        return TimeToStr(dateTime, fs);
    // NaN fails both comparisons above and arrives here, where decoding raises EConvertError.
    return DateTimeToStr(dateTime, fs);
}

QString DateToStr(double dateTime, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("ddddd"), dateTime, fs);
}

QString TimeToStr(double dateTime, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("tt"), dateTime, fs);
}

bool TryStrToDate(const QString& text, double& value, const TFormatSettings& fs)
{
    TScanner s(text);
    double date = 0;
    // ScanDate stops after the date, so AtEnd is what refuses trailing text; value stays untouched
    // on failure.
    if (!ScanDate(s, date, fs) || !s.AtEnd())
        return false;
    value = date;
    return true;
}

bool TryStrToTime(const QString& text, double& value, const TFormatSettings& fs)
{
    TScanner s(text);
    double time = 0;
    if (!ScanTime(s, time, fs) || !s.AtEnd())
        return false;
    value = time;
    return true;
}

// When the date reading fails or leaves text over, the whole text is read again from its start as
// a time: with "/" as date separator, "13:45" fails at the ":" and is then taken as a time. A date
// of -1 with 12:00 gives -1.5, the form SplitDateTime expects.
bool TryStrToDateTime(const QString& text, double& value, const TFormatSettings& fs)
{
    // A date with an optional time, else a time alone.
    TScanner s(text);
    double date = 0;
    double time = 0;
    if (!ScanDate(s, date, fs) || !(s.AtEnd() || (ScanTime(s, time, fs) && s.AtEnd())))
        return TryStrToTime(text, value, fs);
    // The time counts forward from midnight on either side of day zero.
    value = date >= 0 ? date + time : date - time;
    return true;
}

double StrToDate(const QString& text, const TFormatSettings& fs)
{
    double value = 0;
    if (!TryStrToDate(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return value;
}

double StrToTime(const QString& text, const TFormatSettings& fs)
{
    double value = 0;
    if (!TryStrToTime(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return value;
}

double StrToDateTime(const QString& text, const TFormatSettings& fs)
{
    double value = 0;
    if (!TryStrToDateTime(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

} // namespace Tarquil

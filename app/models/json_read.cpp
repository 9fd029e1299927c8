/*
 * Reads JSON into a QVariant tree that keeps integer and real apart, and writes such trees back.
 * decodeTree runs a recursive-descent Parser whose methods share one read position; scanNumber
 * measures each number literal, integral ones that fit in 64 bits stay qint64 and the rest become
 * double through literalToDouble. textForm, firstPresent and the parse helpers let records read
 * any scalar as text or number. write and OrderedObject serialise with realText, which gives whole
 * reals a ".0" so that a reader sees a real again, and appendString is the one string escaper for
 * both.
 */
#include "models/json_read.h"
#include "models/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace JsonRead {

namespace {

int typeId(const QVariant &value)
{
    return value.metaType().id();
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

bool isNone(const QVariant &value)
{
    // QVariantMap::value gives an invalid QVariant for a missing key, so absent and JSON null (the
    // nullptr variant from null()) both count as none.
    return !value.isValid() || typeId(value) == QMetaType::Nullptr;
}

bool isNone(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

bool isInteger(const QVariant &value)
{
    // All four integer types count, so trees built by other code with int or uint values read as
    // integers too.
    switch (typeId(value)) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QJsonValue &value)
{
    // True when Qt's variant of the number is a LongLong, which the header says happens for every
    // whole value, so 2.0 counts here.
    return value.isDouble() && value.toVariant().metaType().id() == QMetaType::LongLong;
}

bool isReal(const QVariant &value)
{
    return typeId(value) == QMetaType::Double || typeId(value) == QMetaType::Float;
}

bool isText(const QVariant &value) { return typeId(value) == QMetaType::QString; }
bool isBool(const QVariant &value) { return typeId(value) == QMetaType::Bool; }
bool isArray(const QVariant &value) { return typeId(value) == QMetaType::QVariantList; }
bool isObject(const QVariant &value) { return typeId(value) == QMetaType::QVariantMap; }

QString realText(double value)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"Infinity"_s : u"-Infinity"_s;
    if (value == 0)
        return std::signbit(value) ? u"-0.0"_s : u"0.0"_s;

    // Shortest round-trip digits, laid out as JavaScript lays out numbers (plain decimals from
    // 1e-6 up to 1e21), with ".0" after a whole value so that it reads back as a real.
    char buf[64];
    // With no precision given, scientific to_chars yields the shortest digits that round-trip,
    // e.g. 1234.5 gives "1.2345e+03".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    const int exp10 = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = sci.front() == '-';
    std::string digits;
    // Collects the mantissa digits without sign or point: "1.2345e+03" gives "12345", k 5, and
    // exp10 3 gives n 4.
    for (size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    const int k = int(digits.size());
    const int n = exp10 + 1; // value = 0.digits * 10^n

    std::string out = negative ? "-" : "";
    // Whole value: 100.0 gives digits "1", k 1, n 3, so "1" + "00" + ".0" = "100.0".
    if (k <= n && n <= 21) {
        out += digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, size_t(n)) + '.' + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += exp10 >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(exp10));
    }
    // The text holds only ASCII digits, sign, point and "e", so Latin-1 decoding is exact.
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<QString> textForm(const QVariant &value)
{
    // None comes only for absent or null; an empty text gives an empty text.
    if (isNone(value))
        return std::nullopt;
    switch (typeId(value)) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        // Reals go through realText so that 2.0 reads "2.0" and stays distinguishable from the
        // integer 2.
        return realText(value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return QString::fromUtf8(write(value));
    default:
        return value.toString();
    }
}

std::optional<QString> textForm(const QJsonValue &value)
{
    // A QJsonValue is converted to the tree first, where a whole real is already an integer, so
    // QJsonValue(2.0) gives "2".
    return textForm(fromJsonValue(value));
}

std::optional<qint64> parseWholeNumber(const QString &text)
{
    // Sign, then at least one digit and nothing else: "+7", "-0" and "007" pass; "", "+", "1.0"
    // and " 7" fail before toLongLong runs.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (!isDigit(text[j]))
            return std::nullopt;
    bool ok = false;
    // toLongLong reports ok false beyond 64 bits, which gives none.
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? std::optional(n) : std::nullopt;
}

namespace {

// Length of the number literal at text[from] in the grammar sign? digits* (. digits*)? (e sign? digits+)?
// with at least one mantissa digit; 0 when there is none. strictJson demands JSON's stricter form.
qsizetype scanNumber(const QString &text, qsizetype from, bool strictJson, bool *isIntegral)
{
    const qsizetype size = text.size();
    qsizetype i = from;
    *isIntegral = true;
    if (i < size && (text[i] == u'-' || (!strictJson && text[i] == u'+')))
        ++i;
    const qsizetype intStart = i;
    while (i < size && isDigit(text[i]))
        ++i;
    qsizetype digits = i - intStart;
    // Strict JSON forbids a leading zero before more digits ("012") and a sign or point with no
    // integer digit before it.
    if (strictJson && (digits == 0 || (digits > 1 && text[intStart] == u'0')))
        return 0;
    if (i < size && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < size && isDigit(text[i]))
            ++i;
        if (strictJson && i == fracStart)
            return 0;
        digits += i - fracStart;
        *isIntegral = false;
    }
    if (digits == 0)
        return 0;
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < size && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype expStart = i;
        while (i < size && isDigit(text[i]))
            ++i;
        if (i == expStart)
            return 0;
        *isIntegral = false;
    }
    return i - from;
}

// The real of a literal already checked by scanNumber; over- and underflow give inf and 0.
double literalToDouble(QStringView literal)
{
    // from_chars does not take a leading "+", which the lenient grammar allows.
    if (!literal.isEmpty() && literal.front() == u'+')
        literal = literal.mid(1);
    // Only ASCII is left; from_chars ignores the C locale's decimal point.
    const QByteArray ascii = literal.toLatin1();
    double value = 0;
    const auto res = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value,
                                     std::chars_format::general);
    // On out of range, from_chars gives no usable value, so Qt's reader decides the direction:
    // "1e999" gives infinity, "1e-999" gives 0 and "-1e-999" gives -0.0.
    if (res.ec == std::errc::result_out_of_range) {
        // Qt's reader tells the two apart: infinity on overflow, zero on underflow.
        bool ok = false;
        value = QString::fromLatin1(ascii).toDouble(&ok);
        if (!std::isinf(value))
            value = ascii.startsWith('-') ? -0.0 : 0.0;
    }
    return value;
}

} // namespace

std::optional<double> parseRealNumber(const QString &text)
{
    bool integral = false;
    // The literal must span the whole text, so "5." and ".5" pass while "5 " and "1,5" fail.
    if (text.isEmpty() || scanNumber(text, 0, false, &integral) != text.size())
        return std::nullopt;
    const double value = literalToDouble(text);
    // Overflow such as "1e400" gives none; underflow such as "1e-400" gives 0.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> firstPresent(const QVariantMap &object, std::initializer_list<const char *> keys)
{
    // Stops at the first key that holds any value: {"kind": "", "type": "x"} gives "", while
    // {"kind": null, "type": "x"} gives "x".
    for (const char *key : keys) {
        const QVariant v = object.value(QLatin1String(key));
        if (!isNone(v))
            return textForm(v);
    }
    return std::nullopt;
}

std::optional<QString> firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!isNone(v))
            return textForm(v);
    }
    return std::nullopt;
}

namespace {

// Holds a reference to the text, so the text must outlive the parser; each parse method starts at
// its value's first character and leaves _pos just after that value.
class Parser
{
public:
    explicit Parser(const QString &text) : _text(text) {}

    QVariant parseDocument()
    {
        skipSpace();
        QVariant value = parseValue(0);
        skipSpace();
        // Without this check "1 2" would decode as 1 and ignore the rest.
        if (_pos != _text.size())
            fail(u"unexpected text after the value"_s);
        return value;
    }

private:
    // Each { or [ adds one level, so 512 nested arrays pass and the 513th fails, keeping recursion
    // bounded.
    static constexpr int maxDepth = 512;

    [[noreturn]] void fail(const QString &reason) const
    {
        // The offset counts UTF-16 units of the decoded text, not bytes of the UTF-8 input.
        throw FormatError(u"Invalid JSON: "_s + reason + u" at offset "_s
                          + QString::number(_pos));
    }

    bool atEnd() const { return _pos >= _text.size(); }
    // The null QChar at the end matches none of the characters callers test for, so they can
    // compare without checking atEnd.
    QChar peek() const { return atEnd() ? QChar() : _text[_pos]; }

    void skipSpace()
    {
        while (!atEnd()) {
            // Only JSON's four whitespace characters are skipped; other Unicode spaces are errors.
            const char16_t c = _text[_pos].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++_pos;
        }
    }

    void expectWord(QStringView word)
    {
        // mid stops at the end of the text, so a cut-off word such as "tru" compares unequal and
        // fails.
        if (QStringView(_text).mid(_pos, word.size()) != word)
            fail(u"unexpected character"_s);
        _pos += word.size();
    }

    QVariant parseValue(int depth)
    {
        if (atEnd())
            fail(u"unexpected end of input"_s);
        const QChar c = peek();
        if (c == u'{')
            return parseObject(depth + 1);
        if (c == u'[')
            return parseArray(depth + 1);
        if (c == u'"')
            return parseString();
        if (c == u't') {
            expectWord(u"true");
            return true;
        }
        if (c == u'f') {
            expectWord(u"false");
            return false;
        }
        if (c == u'n') {
            expectWord(u"null");
            return JsonRead::null();
        }
        // Any other character lands here; scanNumber then gives 0 and the parse fails with
        // "unexpected character".
        return parseNumber();
    }

    QVariant parseNumber()
    {
        bool integral = false;
        const qsizetype length = scanNumber(_text, _pos, true, &integral);
        if (length == 0)
            fail(u"unexpected character"_s);
        const QStringView literal = QStringView(_text).mid(_pos, length);
        _pos += length;
        // An integral literal beyond 64 bits, such as 9223372036854775808, fails toLongLong and
        // becomes a real instead.
        if (integral) {
            bool ok = false;
            const qint64 n = literal.toLongLong(&ok, 10);
            if (ok)
                return QVariant::fromValue(n);
        }
        return literalToDouble(literal);
    }

    QVariant parseString()
    {
        // Called with _pos on the opening quote; a key in parseObject is read the same way.
        ++_pos; // opening quote
        QString out;
        while (true) {
            if (atEnd())
                fail(u"unterminated string"_s);
            const char16_t c = _text[_pos].unicode();
            if (c == u'"') {
                ++_pos;
                return out;
            }
            if (c < 0x20)
                fail(u"control character in string"_s);
            if (c != u'\\') {
                // Copies a run of plain characters with one append instead of one character at a
                // time.
                const qsizetype start = _pos;
                while (!atEnd() && _text[_pos] != u'"' && _text[_pos] != u'\\'
                       && _text[_pos].unicode() >= 0x20)
                    ++_pos;
                out.append(QStringView(_text).mid(start, _pos - start));
                continue;
            }
            ++_pos;
            if (atEnd())
                fail(u"unterminated string"_s);
            const char16_t e = _text[_pos++].unicode();
            switch (e) {
            case u'"': out.append(u'"'); break;
            case u'\\': out.append(u'\\'); break;
            case u'/': out.append(u'/'); break;
            case u'b': out.append(u'\b'); break;
            case u'f': out.append(u'\f'); break;
            case u'n': out.append(u'\n'); break;
            case u'r': out.append(u'\r'); break;
            case u't': out.append(u'\t'); break;
            case u'u': {
                if (_pos + 4 > _text.size())
                    fail(u"bad escape"_s);
                bool ok = false;
                // The loop below makes each of the four characters a hex digit, whatever toUInt
                // would accept.
                const uint code = QStringView(_text).mid(_pos, 4).toUInt(&ok, 16);
                for (qsizetype j = _pos; j < _pos + 4; ++j)
                    if (!isHexDigit(_text[j]))
                        ok = false;
                if (!ok)
                    fail(u"bad escape"_s);
                _pos += 4;
                // Each escape gives one UTF-16 unit, so a surrogate pair written as two escapes
                // joins again in out.
                out.append(QChar(char16_t(code)));
                break;
            }
            default:
                fail(u"bad escape"_s);
            }
        }
    }

    QVariant parseArray(int depth)
    {
        if (depth > maxDepth)
            fail(u"nested too deeply"_s);
        ++_pos; // [
        QVariantList list;
        skipSpace();
        // Handles "[]"; after a comma a value is required, so "[1,]" reaches parseNumber with "]"
        // and fails.
        if (peek() == u']') {
            ++_pos;
            return list;
        }
        while (true) {
            skipSpace();
            list.append(parseValue(depth));
            skipSpace();
            if (peek() == u',') {
                ++_pos;
                continue;
            }
            if (peek() == u']') {
                ++_pos;
                return list;
            }
            fail(atEnd() ? u"unexpected end of input"_s : u"expected \",\" or \"]\""_s);
        }
    }

    QVariant parseObject(int depth)
    {
        if (depth > maxDepth)
            fail(u"nested too deeply"_s);
        ++_pos; // {
        QVariantMap map;
        skipSpace();
        if (peek() == u'}') {
            ++_pos;
            return map;
        }
        while (true) {
            skipSpace();
            // Keys must be strings, so {a:1} and a trailing comma before "}" both fail here.
            if (peek() != u'"')
                fail(atEnd() ? u"unexpected end of input"_s : u"expected a key"_s);
            const QString key = parseString().toString();
            skipSpace();
            if (peek() != u':')
                fail(u"expected \":\""_s);
            ++_pos;
            skipSpace();
            // QVariantMap keeps its keys sorted, so the member order of the input is lost.
            map.insert(key, parseValue(depth)); // a repeated key: the last one wins
            skipSpace();
            if (peek() == u',') {
                ++_pos;
                continue;
            }
            if (peek() == u'}') {
                ++_pos;
                return map;
            }
            fail(atEnd() ? u"unexpected end of input"_s : u"expected \",\" or \"}\""_s);
        }
    }

    const QString &_text;
    qsizetype _pos = 0;
};

} // namespace

QVariant decodeTree(const QString &text)
{
    return Parser(text).parseDocument();
}

QVariant decodeTree(const QByteArray &utf8)
{
    // The byte form is decoded as UTF-8 first, so error offsets count UTF-16 units of the decoded
    // text.
    return decodeTree(QString::fromUtf8(utf8));
}

QVariant fromJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Null:
        return null();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        // Qt's integer report decides the type, so a whole real in a QJsonValue becomes qint64
        // here.
        return isInteger(v) ? QVariant::fromValue(value.toInteger()) : QVariant(value.toDouble());
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array)
            list.append(fromJsonValue(element));
        return list;
    }
    case QJsonValue::Object:
        return fromJsonObject(value.toObject());
    }
    // Reached only for a type outside the listed ones; gives an absent value.
    return {};
}

QVariantMap fromJsonObject(const QJsonObject &object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJsonValue(it.value()));
    return map;
}

namespace {

void appendString(QByteArray &out, const QString &s)
{
    // Built as a QString and converted once, so characters other than quote, backslash and
    // controls go out raw as UTF-8, e.g. "é" as two bytes and "/" unescaped.
    QString escaped;
    escaped.reserve(s.size() + 2);
    escaped.append(u'"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isSurrogate()) {
            // A pair goes out as UTF-8; a lone half as an escape, which UTF-8 cannot carry.
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                escaped.append(c).append(s[++i]);
            } else {
                escaped.append(u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0')));
            }
            continue;
        }
        switch (c.unicode()) {
        case u'"': escaped.append(u"\\\""_s); break;
        case u'\\': escaped.append(u"\\\\"_s); break;
        case u'\b': escaped.append(u"\\b"_s); break;
        case u'\f': escaped.append(u"\\f"_s); break;
        case u'\n': escaped.append(u"\\n"_s); break;
        case u'\r': escaped.append(u"\\r"_s); break;
        case u'\t': escaped.append(u"\\t"_s); break;
        default:
            if (c.unicode() < 0x20)
                escaped.append(u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0')));
            else
                escaped.append(c);
        }
    }
    escaped.append(u'"');
    out.append(escaped.toUtf8());
}

void appendValue(QByteArray &out, const QVariant &value)
{
    if (isNone(value)) {
        out.append("null");
        return;
    }
    switch (typeId(value)) {
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out.append(value.toString().toLatin1());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // Only finite reals get realText, so its "NaN" and "Infinity" texts never reach JSON
        // output.
        if (std::isfinite(value.toDouble()))
            out.append(realText(value.toDouble()).toLatin1());
        else
            out.append("null"); // JSON has no infinity or NaN
        return;
    case QMetaType::QVariantList: {
        out.append('[');
        bool first = true;
        for (const QVariant &element : value.toList()) {
            if (!first)
                out.append(',');
            first = false;
            appendValue(out, element);
        }
        out.append(']');
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append('{');
        // Members come out in the QVariantMap's sorted key order; OrderedObject is the way to
        // choose another order.
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it != map.begin())
                out.append(',');
            appendString(out, it.key());
            out.append(':');
            appendValue(out, it.value());
        }
        out.append('}');
        return;
    }
    default:
        // Any other type is written as a JSON string of its toString text.
        appendString(out, value.toString());
    }
}

} // namespace

QByteArray write(const QVariant &value)
{
    QByteArray out;
    appendValue(out, value);
    return out;
}

OrderedObject &OrderedObject::add(const QString &key, const QVariant &value)
{
    // The value is written to JSON text at once and kept as text, so text() only joins members;
    // adding a key twice writes it twice.
    return addRaw(key, write(value));
}

OrderedObject &OrderedObject::add(const QString &key, const std::optional<QString> &value)
{
    return add(key, value ? QVariant(*value) : null());
}

OrderedObject &OrderedObject::add(const QString &key, const std::optional<qint64> &value)
{
    return add(key, value ? QVariant::fromValue(*value) : null());
}

OrderedObject &OrderedObject::add(const QString &key, const std::optional<double> &value)
{
    return add(key, value ? QVariant(*value) : null());
}

OrderedObject &OrderedObject::addRaw(const QString &key, const QByteArray &json)
{
    // The text is stored unchecked, so a caller must pass valid JSON such as another
    // OrderedObject's text() or a rawArray.
    _members.append({key, json});
    return *this;
}

QByteArray OrderedObject::text() const
{
    QByteArray out;
    out.append('{');
    bool first = true;
    for (const auto &[key, json] : _members) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, key);
        out.append(':');
        // Member texts are copied verbatim after the escaped key, in the order they were added.
        out.append(json);
    }
    out.append('}');
    return out;
}

QByteArray rawArray(const QList<QByteArray> &elements)
{
    QByteArray out;
    out.append('[');
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i)
            out.append(',');
        // Elements are copied verbatim; an empty list gives "[]".
        out.append(elements[i]);
    }
    out.append(']');
    return out;
}

QJsonObject toJsonObject(const QByteArray &objectText)
{
    // QJsonDocument::object() gives an empty object when the text is not valid JSON or not an
    // object.
    return QJsonDocument::fromJson(objectText).object();
}

} // namespace JsonRead

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <optional>
#include <utility>

// Tolerant readers of outside JSON and an order-keeping writer, shared by every record.
//
// Integer and real must stay apart (a quantity of 2.0 is not the whole number 2), but Qt 6.4's
// QJsonValue turns every whole real into an integer, both when parsing and in QJsonValue(2.0).
// So JSON is read here into a QVariant tree: objects QVariantMap, arrays QVariantList, texts
// QString, integers qlonglong, reals double, booleans bool, JSON null std::nullptr_t.
// Decode outside text with JsonRead::decodeTree and hand the map to the records' fromJson; a
// QJsonObject is accepted as well, with its whole reals already read as integers.
//
// A value is "none" when it is absent (an invalid QVariant) or JSON null.
namespace JsonRead {

bool isNone(const QVariant &value);
bool isNone(const QJsonValue &value);
bool isInteger(const QVariant &value);
bool isInteger(const QJsonValue &value);
bool isReal(const QVariant &value);
inline bool isNumber(const QVariant &value) { return isInteger(value) || isReal(value); }
bool isText(const QVariant &value);
bool isBool(const QVariant &value);
bool isArray(const QVariant &value);
bool isObject(const QVariant &value);

// The JSON null of this tree.
inline QVariant null() { return QVariant::fromValue(nullptr); }

// The value written as text: a text unchanged, true -> "true", 12 -> "12", 2.0 -> "2.0",
// 2.5 -> "2.5", an array or object as compact JSON. None for absent or null.
std::optional<QString> textForm(const QVariant &value);
std::optional<QString> textForm(const QJsonValue &value);

// Text form of a real: shortest round-trip digits, ".0" when whole; exponent form below 1e-6
// and from 1e21 on ("1e+21"); "NaN", "Infinity", "-Infinity" for the non-finite values.
QString realText(double value);

// Optional sign and decimal digits only; none for anything else or beyond 64 bits.
std::optional<qint64> parseWholeNumber(const QString &text);

// Optional sign, digits, optional decimal point and exponent; no comma, no blanks, no "NaN".
// None for anything else and for a value beyond the range of a 64-bit real.
std::optional<double> parseRealNumber(const QString &text);

// The first key whose value is not none, as its text form (even when that text is empty).
std::optional<QString> firstPresent(const QVariantMap &object, std::initializer_list<const char *> keys);
std::optional<QString> firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys);

// Any JSON value (RFC 8259, also a bare number or text), nesting limited to 512 levels, as the
// tree described above. An integer literal beyond 64 bits becomes a real. Throws FormatError for
// anything else.
QVariant decodeTree(const QString &text);
QVariant decodeTree(const QByteArray &utf8);

// The tree of a QJsonValue / QJsonObject (whole reals there are already integers).
QVariant fromJsonValue(const QJsonValue &value);
QVariantMap fromJsonObject(const QJsonObject &object);

// Compact JSON text; integers as digits and reals by realText (a non-finite real as null), so
// that integer and real stay apart when read back. Objects in key order of the QVariantMap.
QByteArray write(const QVariant &value);

// A JSON object written in the order its members were added.
class OrderedObject
{
public:
    OrderedObject &add(const QString &key, const QVariant &value);
    OrderedObject &add(const QString &key, const QString &value) { return add(key, QVariant(value)); }
    OrderedObject &add(const QString &key, const std::optional<QString> &value);
    OrderedObject &add(const QString &key, const std::optional<qint64> &value);
    OrderedObject &add(const QString &key, const std::optional<double> &value);
    // A member whose value is already JSON text (a nested ordered object or array).
    OrderedObject &addRaw(const QString &key, const QByteArray &json);

    QByteArray text() const;

private:
    QList<std::pair<QString, QByteArray>> _members;
};

// JSON text of an array whose elements are already JSON texts.
QByteArray rawArray(const QList<QByteArray> &elements);

// The QJsonObject of an object's JSON text (whole reals there turn into integers: Qt's rule).
QJsonObject toJsonObject(const QByteArray &objectText);

} // namespace JsonRead

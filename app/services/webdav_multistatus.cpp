#include "services/webdav_multistatus.h"
#include "services/webdav_exception.h"

#include <array>

using namespace Qt::StringLiterals;

namespace WebDAVXml {

void Utf8Check::add(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end && !_failed) {
        const unsigned char c = *p;
        if (_need > 0) {
            if (c < _low || c > _high) {
                _failed = true;
                break;
            }
            _low = 0x80;
            _high = 0xBF;
            --_need;
        } else if (c < 0x80) {
            // The common case: a run of ASCII.
            while (p + 1 < end && p[1] < 0x80) {
                ++p;
                ++_offset;
            }
        } else if (c >= 0xC2 && c <= 0xDF) {
            _need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            _need = 2;
            if (c == 0xE0)
                _low = 0xA0; // no overlong forms
            else if (c == 0xED)
                _high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            _need = 3;
            if (c == 0xF0)
                _low = 0x90;
            else if (c == 0xF4)
                _high = 0x8F; // nothing above U+10FFFF
        } else {
            _failed = true;
            break;
        }
        ++p;
        ++_offset;
    }
}

DocumentReader::DocumentReader()
{
    // Locks the decoder to UTF-8: an answer is read as UTF-8 whatever encoding it declares.
    _reader.addData(QString());
    _reader.setNamespaceProcessing(false);
}

DocumentReader::~DocumentReader() = default;

void DocumentReader::fail(QString message)
{
    if (!_failure)
        _failure = std::move(message);
}

void DocumentReader::addData(const QByteArray &piece)
{
    if (_failure || piece.isEmpty())
        return;
    _utf8.add(piece.constData(), piece.size());
    if (_utf8.failed()) {
        fail(u"The answer is not valid UTF-8 (byte %1)."_s.arg(_utf8.offset()));
        return;
    }
    _reader.addData(piece);
    pump();
}

void DocumentReader::pump()
{
    while (!_failure) {
        const QXmlStreamReader::TokenType token = _reader.readNext();
        try {
            switch (token) {
            case QXmlStreamReader::StartElement: {
                if (++_depth > maxDepth) {
                    fail(u"The answer is nested deeper than %1 elements."_s.arg(maxDepth));
                    return;
                }
                const QStringView name = _reader.qualifiedName();
                const qsizetype colon = name.lastIndexOf(u':');
                startElement(colon < 0 ? name : name.mid(colon + 1));
                break;
            }
            case QXmlStreamReader::EndElement:
                --_depth;
                endElement();
                break;
            case QXmlStreamReader::Characters:
                characters(_reader.text());
                break;
            case QXmlStreamReader::EndDocument:
                return;
            case QXmlStreamReader::Invalid:
                // Starved: the next piece (or finish) resumes the reader.
                if (_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    fail(u"XML error at line %1, column %2: %3"_s.arg(_reader.lineNumber())
                             .arg(_reader.columnNumber())
                             .arg(_reader.errorString()));
                return;
            default:
                break;
            }
        } catch (const WebDAVParseError &e) {
            fail(e.message());
        }
    }
}

void DocumentReader::finish()
{
    // A reader starved after the root element reaches EndDocument once it is resumed with no more data.
    if (!_failure && _reader.tokenType() != QXmlStreamReader::EndDocument)
        pump();
    if (!_failure && !_utf8.complete())
        fail(u"The answer is not valid UTF-8 (it ends inside a character)."_s);
    if (!_failure && (_reader.tokenType() != QXmlStreamReader::EndDocument || _reader.hasError()))
        fail(u"XML error at line %1, column %2: %3"_s.arg(_reader.lineNumber())
                 .arg(_reader.columnNumber())
                 .arg(_reader.errorString()));
    if (_failure)
        throw WebDAVParseError(*_failure);
}

ListingReader::ListingReader(const QString &folderPath)
    : _ownPath(folderPath), _ownPathWithSlash(folderPath.endsWith(u'/') ? folderPath : folderPath + u'/')
{
}

QList<WebDAVItem> ListingReader::takeItems()
{
    QList<WebDAVItem> items;
    for (std::optional<WebDAVItem> &item : _slots) {
        if (item)
            items.append(std::move(*item));
    }
    _slots.clear();
    return items;
}

QString *ListingReader::collector(const Frame &frame)
{
    switch (frame.role) {
    case Role::Href:
        return &_responses[frame.response].href;
    case Role::Length:
        return &_responses[frame.response].length;
    case Role::Modified:
        return &_responses[frame.response].modified;
    default:
        return nullptr;
    }
}

void ListingReader::startElement(QStringView localName)
{
    Frame frame{Role::None, -1};
    if (localName == u"response") {
        Response response;
        response.slot = qsizetype(_slots.size());
        _slots.emplace_back();
        _responses.push_back(std::move(response));
        frame = {Role::Response, int(_responses.size()) - 1};
    } else if (!_frames.empty() && _frames.back().response >= 0) {
        const Frame parent = _frames.back();
        Response &r = _responses[parent.response];
        // Only the first child of each kind counts, as the lookups of a DOM would see it.
        switch (parent.role) {
        case Role::Response:
            if (localName == u"href" && !r.hrefSeen) {
                r.hrefSeen = true;
                frame = {Role::Href, parent.response};
            } else if (localName == u"propstat" && !r.propstatSeen) {
                r.propstatSeen = true;
                frame = {Role::Propstat, parent.response};
            }
            break;
        case Role::Propstat:
            if (localName == u"prop" && !r.propSeen) {
                r.propSeen = true;
                frame = {Role::Prop, parent.response};
            }
            break;
        case Role::Prop:
            if (localName == u"resourcetype" && !r.resourceTypeSeen) {
                r.resourceTypeSeen = true;
                frame = {Role::ResourceType, parent.response};
            } else if (localName == u"getcontentlength" && !r.lengthSeen) {
                r.lengthSeen = true;
                frame = {Role::Length, parent.response};
            } else if (localName == u"getlastmodified" && !r.modifiedSeen) {
                r.modifiedSeen = true;
                frame = {Role::Modified, parent.response};
            }
            break;
        case Role::ResourceType:
            if (localName == u"collection")
                r.isCollection = true;
            break;
        default:
            break;
        }
    }
    if (collector(frame))
        frame.text = _text.open();
    _frames.push_back(frame);
}

void ListingReader::endElement()
{
    const Frame frame = _frames.back();
    _frames.pop_back();
    if (QString *target = collector(frame))
        *target = _text.close(frame.text);
    if (frame.role == Role::Response) {
        Response response = std::move(_responses.back());
        _responses.pop_back();
        finishResponse(response);
    }
}

void ListingReader::characters(QStringView text)
{
    _text.add(text);
}

const QDateTime &ListingReader::now()
{
    if (!_now)
        _now = QDateTime::currentDateTime();
    return *_now;
}

void ListingReader::finishResponse(Response &r)
{
    const QString href = r.href.trimmed();
    if (href.isEmpty() || !r.propstatSeen || !r.propSeen)
        return;
    const QString path = decodeHref(href);
    if (path == _ownPath || path == _ownPathWithSlash)
        return;
    QStringView stem(path);
    if (stem.endsWith(u'/'))
        stem.chop(1);
    const QStringView name = stem.mid(stem.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name.startsWith(u'.'))
        return;

    bool ok = false;
    qint64 size = QStringView(r.length).trimmed().toLongLong(&ok, 10);
    if (!ok)
        size = 0;
    std::optional<QDateTime> modified = parseHttpDate(QStringView(r.modified).trimmed());

    _slots[r.slot].emplace(name.toString(), path, r.isCollection, size, modified ? *modified : now());
}

PropertyReader::PropertyReader(QStringList localNames) : _names(std::move(localNames)), _found(_names.size())
{
}

std::optional<QString> PropertyReader::value(const QString &localName) const
{
    const qsizetype i = _names.indexOf(localName);
    if (i < 0 || _found[i].order < 0)
        return std::nullopt;
    return _found[i].text;
}

void PropertyReader::startElement(QStringView localName)
{
    int name = -1;
    for (qsizetype i = 0; i < _names.size(); ++i) {
        if (localName == _names[i]) {
            name = int(i);
            break;
        }
    }
    _frames.push_back(Frame{name, _order++, name >= 0 ? _text.open() : 0});
}

void PropertyReader::endElement()
{
    const Frame frame = _frames.back();
    _frames.pop_back();
    if (frame.name < 0)
        return;
    const QString text = _text.close(frame.text).trimmed();
    Found &found = _found[frame.name];
    // Nested elements of one name close inner first; the earlier start tag wins.
    if (!text.isEmpty() && (found.order < 0 || frame.order < found.order))
        found = Found{frame.order, text};
}

void PropertyReader::characters(QStringView text)
{
    _text.add(text);
}

namespace {

constexpr std::array<const char16_t *, 12> months = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                      u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array<const char16_t *, 7> shortDays = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
constexpr std::array<const char16_t *, 7> longDays = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                                       u"Friday", u"Saturday", u"Sunday"};

// A cursor over the date text; every reader fails (false / -1) without moving on a mismatch.
class Cursor
{
public:
    explicit Cursor(QStringView text) : _text(text) {}

    bool atEnd() const { return _pos == _text.size(); }

    bool literal(QStringView word)
    {
        if (_text.mid(_pos).startsWith(word)) {
            _pos += word.size();
            return true;
        }
        return false;
    }

    template<std::size_t N>
    int oneOf(const std::array<const char16_t *, N> &words)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(QStringView(words[i])))
                return int(i);
        }
        return -1;
    }

    int digits(int count)
    {
        if (_pos + count > _text.size())
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = _text[_pos + i];
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c.unicode() - u'0');
        }
        _pos += count;
        return value;
    }

    // time-of-day = hour ":" minute ":" second
    QTime time()
    {
        const int h = digits(2);
        if (h < 0 || !literal(u":"))
            return {};
        const int m = digits(2);
        if (m < 0 || !literal(u":"))
            return {};
        const int s = digits(2);
        if (s < 0)
            return {};
        return QTime(h, m, s);
    }

private:
    QStringView _text;
    qsizetype _pos = 0;
};

std::optional<QDateTime> utc(int year, int month, int day, QTime time)
{
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC); // Qt::UTC keeps the value inline: no allocation per entry
}

} // namespace

std::optional<QDateTime> parseHttpDate(QStringView text)
{
    // The long day names begin with the short ones, so RFC 850 is tried first.
    Cursor l(text);
    if (l.oneOf(longDays) >= 0 && l.literal(u", ")) {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        const int day = l.digits(2);
        if (day < 0 || !l.literal(u"-"))
            return std::nullopt;
        const int month = l.oneOf(months);
        if (month < 0 || !l.literal(u"-"))
            return std::nullopt;
        const int yy = l.digits(2);
        if (yy < 0 || !l.literal(u" "))
            return std::nullopt;
        const QTime time = l.time();
        if (!l.literal(u" GMT") || !l.atEnd())
            return std::nullopt;
        // A two-digit year more than 50 years ahead is the most recent past year with those digits.
        const int thisYear = QDate::currentDate().year();
        int year = thisYear - thisYear % 100 + yy;
        if (year > thisYear + 50)
            year -= 100;
        return utc(year, month + 1, day, time);
    }

    Cursor c(text);
    if (c.oneOf(shortDays) < 0)
        return std::nullopt;
    if (c.literal(u", ")) {
        // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
        const int day = c.digits(2);
        if (day < 0 || !c.literal(u" "))
            return std::nullopt;
        const int month = c.oneOf(months);
        if (month < 0 || !c.literal(u" "))
            return std::nullopt;
        const int year = c.digits(4);
        if (year < 0 || !c.literal(u" "))
            return std::nullopt;
        const QTime time = c.time();
        if (!c.literal(u" GMT") || !c.atEnd())
            return std::nullopt;
        return utc(year, month + 1, day, time);
    }
    if (c.literal(u" ")) {
        // asctime: Sun Nov  6 08:49:37 1994
        const int month = c.oneOf(months);
        if (month < 0 || !c.literal(u" "))
            return std::nullopt;
        const int day = c.literal(u" ") ? c.digits(1) : c.digits(2);
        if (day < 0 || !c.literal(u" "))
            return std::nullopt;
        const QTime time = c.time();
        if (!c.literal(u" "))
            return std::nullopt;
        const int year = c.digits(4);
        if (year < 0 || !c.atEnd())
            return std::nullopt;
        return utc(year, month + 1, day, time);
    }
    return std::nullopt;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "scheme://authority/path" -> "/path": hrefs may be full URLs, the drive works with paths.
QStringView pathOf(QStringView href)
{
    const qsizetype sep = href.indexOf(u"://");
    if (sep <= 0)
        return href;
    for (qsizetype i = 0; i < sep; ++i) {
        const QChar c = href[i];
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!ok)
            return href;
    }
    const qsizetype slash = href.indexOf(u'/', sep + 3);
    return slash < 0 ? QStringView(u"/") : href.mid(slash);
}

} // namespace

QString decodeHref(QStringView href)
{
    const QStringView path = pathOf(href);
    if (!path.contains(u'%'))
        return path.toString();
    const QByteArray raw = path.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes.append(raw[i]);
            continue;
        }
        const int hi = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(raw[i + 2]) : -1;
        if (lo < 0)
            throw WebDAVParseError(u"Illegal percent encoding in URI: %1"_s.arg(href));
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    Utf8Check check;
    check.add(bytes.constData(), bytes.size());
    if (!check.complete())
        throw WebDAVParseError(u"Invalid UTF-8 in percent-encoded URI: %1"_s.arg(href));
    return QString::fromUtf8(bytes);
}

} // namespace WebDAVXml

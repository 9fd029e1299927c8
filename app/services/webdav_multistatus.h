#pragma once

#include "services/webdav_item.h"
#include "services/xml_scanner.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reading WebDAV answers. The body is fed piece by piece as it arrives, so a listing never holds
// the whole answer; nothing is handed out before finish() has seen the complete, well-formed document.
namespace WebDAVXml {

// Strict UTF-8 check over a byte stream (no overlong forms, no surrogates, nothing above U+10FFFF).
class Utf8Check
{
public:
    void add(const char *data, qsizetype size);
    bool failed() const { return _failed; }
    // Valid and not stopped inside a sequence.
    bool complete() const { return !_failed && _need == 0; }
    // Bytes still to come for the character the input stopped in.
    int pending() const { return _need; }
    qint64 offset() const { return _offset; }

private:
    int _need = 0;
    unsigned char _low = 0x80;
    unsigned char _high = 0xBF;
    bool _failed = false;
    qint64 _offset = 0;
};

// A streaming reader run over pieces of one document, read as UTF-8 whatever the document declares.
// Element names are matched by local name only (any prefix, declared or not, is dropped). The work
// per byte is constant: an element is handled when it opens and when it closes, never again for
// each piece of text inside it, and a document nested deeper than maxDepth is refused.
class DocumentReader : private XmlScanner::Handler
{
public:
    // Far deeper than any multistatus (a lock owner inside a property is about ten levels down).
    static constexpr int maxDepth = 64;

    DocumentReader();
    virtual ~DocumentReader();
    DocumentReader(const DocumentReader &) = delete;
    DocumentReader &operator=(const DocumentReader &) = delete;

    // Never throws: a failure is kept and reported by finish().
    void addData(QByteArrayView piece);
    // Throws WebDAVParseError unless the pieces formed one complete, well-formed UTF-8 document.
    void finish();

protected:
    // Names and text as UTF-8, already checked.
    void startElement(QByteArrayView localName) override = 0;
    void endElement() override = 0;
    void characters(QByteArrayView text) override = 0;
    // Text nobody collects is only checked, never handed over.
    using XmlScanner::Handler::setWantsText;

private:
    void scan(QByteArrayView bytes);
    void fail(QString message);

    XmlScanner _scanner;
    Utf8Check _utf8;
    QByteArray _partial; // the start of a character cut by the end of a piece
    qsizetype _partialNeeds = 0;
    std::optional<QString> _failure;
};

// The inner text (all descendant text) of elements that may nest: every piece of text is kept
// once, and an element's text is the part that came after it opened.
class InnerText
{
public:
    // Where the text of an element that opens now begins.
    qsizetype open()
    {
        ++_open;
        return _size;
    }
    // The text since begin, valid until the text changes.
    QByteArrayView since(qsizetype begin) const { return QByteArrayView(_bytes.data() + begin, _size - begin); }
    // An element that opened is done; all text goes once none is open (the room stays for the next).
    void close()
    {
        if (--_open == 0)
            _size = 0;
    }
    // Whether any text is wanted now.
    bool collecting() const { return _open > 0; }
    void add(QByteArrayView text)
    {
        if (_open == 0)
            return;
        if (text.size() > qsizetype(_bytes.size()) - _size)
            _bytes.resize(qMax(_bytes.size() * 2, std::size_t(_size + text.size())));
        std::memcpy(_bytes.data() + _size, text.data(), std::size_t(text.size()));
        _size += text.size();
    }

private:
    std::vector<char> _bytes;
    qsizetype _size = 0;
    int _open = 0;
};

// The depth-1 PROPFIND answer of one folder, read into WebDAVItems in document order.
class ListingReader : public DocumentReader
{
public:
    explicit ListingReader(const QString &folderPath);

    // After a successful finish(): the entries, without the folder itself and hidden entries.
    QList<WebDAVItem> takeItems();

protected:
    void startElement(QByteArrayView localName) override;
    void endElement() override;
    void characters(QByteArrayView text) override;

private:
    enum class Role : quint8 { None, Response, Href, Propstat, Prop, ResourceType, Length, Modified };
    struct Frame
    {
        Role role = Role::None;
        int response = -1;  // index into _responses, -1 for none
        qsizetype text = 0; // where a collected element's inner text begins
    };
    struct Response
    {
        qsizetype slot = 0; // its place in _items: the entries that were done when it began
        bool hrefSeen = false, propstatSeen = false, propSeen = false;
        bool resourceTypeSeen = false, lengthSeen = false, modifiedSeen = false;
        bool isCollection = false;
        std::string href;
        qint64 size = 0;
        std::optional<QDateTime> modified;

        // Starts the next response in this place; the room of its href stays for the next one.
        void begin(qsizetype index)
        {
            slot = index;
            hrefSeen = propstatSeen = propSeen = resourceTypeSeen = lengthSeen = modifiedSeen = false;
            isCollection = false;
            href.clear();
            size = 0;
            modified.reset();
        }
    };

    void closeCollector(const Frame &frame);
    void finishResponse(Response &response);
    static bool collects(Role role) { return role == Role::Href || role == Role::Length || role == Role::Modified; }
    const QDateTime &now();
    const std::optional<QDateTime> &dateOf(QByteArrayView text);

    QString _ownPath;
    QString _ownPathWithSlash;
    std::array<Frame, maxDepth + 1> _frames; // the scanner never opens more than maxDepth
    int _depth = 0;
    std::vector<Response> _responses; // the open ones are the first _openResponses
    std::size_t _openResponses = 0;
    InnerText _text;
    // A response goes where its start tag stood: one nested in another ends first, yet follows it.
    QList<WebDAVItem> _items;
    std::vector<char16_t> _path; // room for the decoded href of the response being finished
    std::optional<QDateTime> _now;
    struct KnownDate
    {
        QByteArray text;
        std::optional<QDateTime> date;
    };
    std::array<KnownDate, 8> _dates; // the last dates read, by their text
    std::size_t _nextDate = 0;       // the place of the next new one
};

// Any answer in which the first element of each asked local name with non-empty trimmed text wins.
class PropertyReader : public DocumentReader
{
public:
    explicit PropertyReader(QStringList localNames);

    // After a successful finish(): the trimmed inner text of the first such element, or none.
    std::optional<QString> value(const QString &localName) const;

protected:
    void startElement(QByteArrayView localName) override;
    void endElement() override;
    void characters(QByteArrayView text) override;

private:
    struct Frame
    {
        int name; // index into _names, -1 for an element not asked for
        qint64 order;
        qsizetype text; // where its inner text begins
    };
    struct Found
    {
        qint64 order = -1;
        QString text;
    };

    QStringList _names;
    QByteArrayList _utf8Names;
    std::vector<Frame> _frames;
    std::vector<Found> _found;
    InnerText _text;
    qint64 _order = 0;
};

// An HTTP date in UTC: the IMF-fixdate, RFC 850 and asctime forms; none for anything else.
std::optional<QDateTime> parseHttpDate(QStringView text);
// The same from UTF-8 bytes (the usual form is read without a conversion).
std::optional<QDateTime> parseHttpDate(QByteArrayView utf8);

// An href's path: a full URL is reduced to its path, then percent-escapes become the UTF-8
// characters they encode ("+" stays "+"). Throws WebDAVParseError on a broken escape or bad UTF-8.
QString decodeHref(QStringView href);
QString decodeHref(QByteArrayView utf8);

} // namespace WebDAVXml

#pragma once

#include "services/webdav_item.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>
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
    qint64 offset() const { return _offset; }

private:
    int _need = 0;
    unsigned char _low = 0x80;
    unsigned char _high = 0xBF;
    bool _failed = false;
    qint64 _offset = 0;
};

// A pull parser run over pieces of one document, decoded as UTF-8 whatever the document declares.
// Element names are matched by local name only (any prefix, declared or not, is dropped). The work
// per byte is constant: an element is handled when it opens and when it closes, never again for
// each piece of text inside it, and a document nested deeper than maxDepth is refused.
class DocumentReader
{
public:
    // Far deeper than any multistatus (a lock owner inside a property is about ten levels down).
    static constexpr int maxDepth = 64;

    DocumentReader();
    virtual ~DocumentReader();
    DocumentReader(const DocumentReader &) = delete;
    DocumentReader &operator=(const DocumentReader &) = delete;

    // Never throws: a failure is kept and reported by finish().
    void addData(const QByteArray &piece);
    // Throws WebDAVParseError unless the pieces formed one complete, well-formed UTF-8 document.
    void finish();

protected:
    virtual void startElement(QStringView localName) = 0;
    virtual void endElement() = 0;
    virtual void characters(QStringView text) = 0;

private:
    void pump();
    void fail(QString message);

    QXmlStreamReader _reader;
    Utf8Check _utf8;
    std::optional<QString> _failure;
    int _depth = 0;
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
        return _text.size();
    }
    // The text since begin; forgets all text once no element is open any more.
    QString close(qsizetype begin)
    {
        QString inner = _text.mid(begin);
        if (--_open == 0)
            _text.clear();
        return inner;
    }
    void add(QStringView text)
    {
        if (_open > 0)
            _text.append(text);
    }

private:
    QString _text;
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
    void startElement(QStringView localName) override;
    void endElement() override;
    void characters(QStringView text) override;

private:
    enum class Role : quint8 { None, Response, Href, Propstat, Prop, ResourceType, Length, Modified };
    struct Frame
    {
        Role role;
        int response;       // index into _responses, -1 for none
        qsizetype text = 0; // where a collected element's inner text begins
    };
    struct Response
    {
        qsizetype slot = 0; // index into _slots
        bool hrefSeen = false, propstatSeen = false, propSeen = false;
        bool resourceTypeSeen = false, lengthSeen = false, modifiedSeen = false;
        bool isCollection = false;
        QString href, length, modified;
    };

    void finishResponse(Response &response);
    QString *collector(const Frame &frame);
    const QDateTime &now();

    QString _ownPath;
    QString _ownPathWithSlash;
    std::vector<Frame> _frames;
    std::vector<Response> _responses;
    InnerText _text;
    // Responses are numbered by their start tags; one nested in another ends first.
    std::vector<std::optional<WebDAVItem>> _slots;
    std::optional<QDateTime> _now;
};

// Any answer in which the first element of each asked local name with non-empty trimmed text wins.
class PropertyReader : public DocumentReader
{
public:
    explicit PropertyReader(QStringList localNames);

    // After a successful finish(): the trimmed inner text of the first such element, or none.
    std::optional<QString> value(const QString &localName) const;

protected:
    void startElement(QStringView localName) override;
    void endElement() override;
    void characters(QStringView text) override;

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
    std::vector<Frame> _frames;
    std::vector<Found> _found;
    InnerText _text;
    qint64 _order = 0;
};

// An HTTP date in UTC: the IMF-fixdate, RFC 850 and asctime forms; none for anything else.
std::optional<QDateTime> parseHttpDate(QStringView text);

// An href's path: a full URL is reduced to its path, then percent-escapes become the UTF-8
// characters they encode ("+" stays "+"). Throws WebDAVParseError on a broken escape or bad UTF-8.
QString decodeHref(QStringView href);

} // namespace WebDAVXml

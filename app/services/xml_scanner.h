#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <vector>

namespace WebDAVXml {

// A streaming reader of well-formed XML in UTF-8, fed piece by piece as the bytes arrive: elements
// (attributes are checked, not reported), text with the predefined entities and character
// references, CDATA sections, comments and processing instructions. A document type declaration is
// refused: no answer needs one, and the entities it declares are what an XML bomb is made of.
// Work per byte is constant, and a document nested deeper than maxDepth is refused. The bytes must
// already be known to be valid UTF-8 (names and text are passed on as they stand).
class XmlScanner
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        // The name without its prefix (whatever the prefix, declared or not).
        virtual void startElement(QByteArrayView localName) = 0;
        virtual void endElement() = 0;
        // A piece of text inside the root element, entities resolved; one run may come in pieces.
        virtual void characters(QByteArrayView utf8) = 0;

        // Whether characters() is wanted now; the text is checked either way.
        bool wantsText() const { return _wantsText; }

    protected:
        void setWantsText(bool wanted) { _wantsText = wanted; }

    private:
        bool _wantsText = true;
    };

    XmlScanner(Handler &handler, int maxDepth);

    // Reads as far as the bytes allow. False once the document is known to be broken. What the
    // handler throws passes through, and the scanner must not be fed again.
    bool addData(QByteArrayView bytes);
    // The input is complete: false unless it held exactly one whole document.
    bool finish();

    // Why the document was refused, with the byte offset where it went wrong.
    const QString &error() const { return _error; }

private:
    enum class Step { done, more, failed };
    // A construct read in pieces as it comes, up to its terminator.
    enum class Section { none, instruction, comment, cdata };

    void scan(bool atEnd);
    void run();
    void keepRest();
    Step text(qsizetype end, bool atEnd);
    Step markup(bool atEnd);
    Step startTag(bool atEnd);
    Step endTag();
    Step section();
    bool resolveReference(qsizetype &at, qsizetype end, QByteArray *out);
    void pushName(const char *name, qsizetype size, const char *readable);
    void popName();
    qsizetype openNameSize() const { return _namesSize - _nameStarts.back(); }
    const char *openName() const { return _names.data() + _nameStarts.back(); }
    void fail(const QString &why, qsizetype at);

    Handler &_handler;
    const int _maxDepth;
    QByteArray _buffer;      // the bytes of an unfinished construct, kept for the next ones
    QByteArrayView _data;    // what is being read: the new bytes, or _buffer with them
    qsizetype _pos = 0;      // how far _data has been read
    qint64 _offset = 0;      // where _data starts in the document
    qsizetype _searched = 0; // how far the search for the end of a start tag has come
    Section _section = Section::none;
    // The qualified names of the open elements, one after the other, with 16 bytes to spare behind
    // the last one so that a name may be read a block at a time.
    std::vector<char> _names;
    qsizetype _namesSize = 0;
    std::vector<qsizetype> _nameStarts;
    QByteArray _scratch;
    bool _bomChecked = false;
    bool _rootSeen = false;
    bool _failed = false;
    QString _error;
};

} // namespace WebDAVXml

#include "services/xml_scanner.h"

#include <QtAlgorithms>

#include <array>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZUNO_XML_SSE2 1
#endif

using namespace Qt::StringLiterals;

namespace WebDAVXml {

namespace {

// Longer start tags and end tags are refused: a tag that never ends must not be read again and again.
constexpr qsizetype maxTagBytes = qsizetype(1) << 20;

// What each byte may be. Any byte of a multibyte UTF-8 sequence counts as a name character: names
// are matched, never looked into.
enum : quint8 { space = 1, nameStart = 2, nameChar = 4 };

constexpr std::array<quint8, 256> byteClasses = [] {
    std::array<quint8, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        classes[c] = quint8((c == ' ' || c == '\t' || c == '\n' || c == '\r' ? space : 0) | (start ? nameStart : 0)
                            | (name ? nameChar : 0));
    }
    return classes;
}();

bool isSpace(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & space;
}

bool isNameStart(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & nameStart;
}

bool isNameChar(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & nameChar;
}

// The first c in [from, end), or end. Most runs between markup are a byte or two: those are
// looked at here, a longer one by memchr.
Q_ALWAYS_INLINE const char *find(const char *from, const char *end, char c)
{
    for (int i = 0; i < 4 && from < end; ++i, ++from) {
        if (*from == c)
            return from;
    }
    if (from == end)
        return end;
    const void *found = std::memchr(from, c, std::size_t(end - from));
    return found ? static_cast<const char *>(found) : end;
}

// The first "<" or "&" in [from, end), or end: where plain text stops.
Q_ALWAYS_INLINE const char *textEnd(const char *from, const char *end)
{
#ifdef ZUNO_XML_SSE2
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    while (end - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)));
        if (hits)
            return from + qCountTrailingZeroBits(quint32(hits));
        from += 16;
    }
#endif
    while (from < end && *from != '<' && *from != '&')
        ++from;
    return from;
}

// Where the name whose bytes continue at from ends (the first byte that is no name character, or
// end); local moves past the last ":" on the way.
Q_ALWAYS_INLINE const char *nameEnd(const char *from, const char *end, const char *&local)
{
#ifdef ZUNO_XML_SSE2
    while (end - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        // A name character: any byte of a multibyte sequence, a letter, a digit, "_", ":", "-" or ".".
        const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)),
                                                           _mm_set1_epi8(char(0x80 - 'a'))),
                                              _mm_set1_epi8(char(0x80 + 26)));
        const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(char(0x80 - '0'))),
                                             _mm_set1_epi8(char(0x80 + 10)));
        const __m128i colon = _mm_cmpeq_epi8(v, _mm_set1_epi8(':'));
        const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), colon),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
        const __m128i nameChar = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), letter),
                                              _mm_or_si128(digit, other));
        const quint32 stops = ~quint32(_mm_movemask_epi8(nameChar)) & 0xFFFF;
        const quint32 length = stops ? qCountTrailingZeroBits(stops) : 16;
        const quint32 colons = quint32(_mm_movemask_epi8(colon)) & ((1u << length) - 1);
        if (colons)
            local = from + (31 - qCountLeadingZeroBits(colons)) + 1;
        from += length;
        if (stops)
            return from;
    }
#endif
    while (from < end && isNameChar(*from)) {
        if (*from == ':')
            local = from + 1;
        ++from;
    }
    return from;
}

// Whether the n bytes at a and b are the same: names are short, a call to memcmp costs more.
Q_ALWAYS_INLINE bool same(const char *a, const char *b, qsizetype n)
{
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        quint64 x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; n > 0; ++a, ++b, --n) {
        if (*a != *b)
            return false;
    }
    return true;
}

// Whether the name of the open element (its room has 16 bytes to spare) stands at text, whose
// bytes may be read up to end.
Q_ALWAYS_INLINE bool sameName(const char *text, const char *name, qsizetype n, const char *end)
{
#ifdef ZUNO_XML_SSE2
    if (n <= 16 && end - text >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name));
        const quint32 differ = ~quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
        return (differ & ((1u << n) - 1)) == 0;
    }
#else
    Q_UNUSED(end);
#endif
    return same(text, name, n);
}

// XML's Char production.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

XmlScanner::XmlScanner(Handler &handler, int maxDepth) : _handler(handler), _maxDepth(maxDepth)
{
    _nameStarts.reserve(std::size_t(qBound(0, maxDepth, 256)));
}

bool XmlScanner::addData(QByteArrayView bytes)
{
    if (_failed)
        return false;
    // Read in place; only an unfinished construct at the end is kept for the next bytes. A kept
    // construct is finished in the buffer with the new bytes up to the first ">" (which ends it but
    // for a ">" inside an attribute value, then it takes them all), and the rest is read where it is.
    qsizetype from = 0;
    _pos = 0;
    if (!_buffer.isEmpty()) {
        const qsizetype kept = _buffer.size();
        _data = _buffer;
        while (from < bytes.size()) {
            qsizetype take = bytes.size() - from;
            if (from == 0) {
                const void *gt = std::memchr(bytes.data(), '>', std::size_t(bytes.size()));
                if (gt)
                    take = qMin(take, qMax<qsizetype>(static_cast<const char *>(gt) - bytes.data() + 1, 16));
            }
            _buffer.append(bytes.data() + from, take);
            from += take;
            _data = _buffer;
            scan(false);
            if (_failed)
                return false;
            if (_pos >= kept) {
                // The kept bytes are read: go on in the new ones, which the buffer only repeats.
                _offset += kept;
                _searched = qMax<qsizetype>(0, _searched - kept);
                from = _pos - kept;
                _buffer.clear();
                break;
            }
        }
        if (!_buffer.isEmpty()) {
            keepRest();
            return !_failed;
        }
    }
    _data = bytes;
    _pos = from;
    scan(false);
    keepRest();
    return !_failed;
}

bool XmlScanner::finish()
{
    if (_failed)
        return false;
    _data = _buffer;
    _pos = 0;
    scan(true);
    if (_failed)
        return false;
    if (_pos < _data.size() || _section != Section::none || !_nameStarts.empty() || !_rootSeen)
        fail(u"Premature end of document."_s, _data.size());
    return !_failed;
}

void XmlScanner::keepRest()
{
    _offset += _pos;
    _searched = qMax<qsizetype>(0, _searched - _pos);
    if (_pos == _data.size())
        _buffer.clear();
    else if (_data.data() == _buffer.constData())
        _buffer.remove(0, _pos);
    else
        _buffer = _data.sliced(_pos).toByteArray();
    _data = _buffer;
    _pos = 0;
}

void XmlScanner::fail(const QString &why, qsizetype at)
{
    if (_failed)
        return;
    _failed = true;
    _error = u"XML error at byte %1: %2"_s.arg(_offset + at).arg(why);
}

void XmlScanner::scan(bool atEnd)
{
    if (!_bomChecked) {
        if (_data.size() - _pos < 3 && !atEnd)
            return;
        if (_data.sliced(_pos).startsWith("\xEF\xBB\xBF"))
            _pos += 3;
        _bomChecked = true;
    }
    const char *data = _data.data();
    const qsizetype size = _data.size();
    while (_pos < size) {
        if (_section == Section::none && !_nameStarts.empty() && _searched <= _pos) {
            run();
            if (_pos >= size)
                return;
        }
        Step step;
        if (_section != Section::none) {
            step = section();
        } else if (data[_pos] != '<') {
            const char *lt = find(data + _pos, data + size, '<');
            if (!_nameStarts.empty() && find(data + _pos, lt, '&') == lt) {
                // The common case, plain text inside the root: handed over as it stands.
                _handler.characters(QByteArrayView(data + _pos, lt - (data + _pos)));
                _pos = lt - data;
                continue;
            }
            step = text(lt - data, atEnd || lt < data + size);
        } else if (_pos + 1 < size && data[_pos + 1] == '/') {
            step = endTag();
        } else if (_pos + 1 < size && isNameStart(data[_pos + 1])) {
            step = startTag(atEnd);
        } else {
            step = markup(atEnd);
        }
        if (step != Step::done)
            return;
    }
}

Q_ALWAYS_INLINE void XmlScanner::pushName(const char *name, qsizetype size, const char *readable)
{
    const qsizetype at = _namesSize;
    if (Q_UNLIKELY(at + size + 16 > qsizetype(_names.size())))
        _names.resize(std::size_t(qMax(at + size + 16, qsizetype(_names.size()) * 2)));
    // A short name moves as one block when the bytes behind it may be read.
    if (size <= 16 && readable - name >= 16)
        std::memcpy(_names.data() + at, name, 16);
    else
        std::memcpy(_names.data() + at, name, std::size_t(size));
    _nameStarts.push_back(at);
    _namesSize = at + size;
}

Q_ALWAYS_INLINE void XmlScanner::popName()
{
    _namesSize = _nameStarts.back();
    _nameStarts.pop_back();
}

// The constructs nearly every answer is made of, read in one loop inside the root element: plain
// text, start tags without attributes, empty tags and the end tag of the open element. Anything
// else, or a construct cut by the end of the bytes, is left at _pos for the general steps.
void XmlScanner::run()
{
    const char *const data = _data.data();
    const char *const end = data + _data.size();
    const char *p = data + _pos;
    while (p < end) {
        if (*p != '<') {
            // Between tags there is mostly a lone line break, which nobody wants.
            if (*p != '&' && end - p > 1 && p[1] == '<' && !_handler.wantsText()) {
                ++p;
                continue;
            }
            const char *stop = *p == '&' ? p : textEnd(p + 1, end);
            if (stop < end && *stop == '&')
                break;
            if (_handler.wantsText())
                _handler.characters(QByteArrayView(p, stop - p));
            p = stop;
            continue;
        }
        if (end - p < 2)
            break;
        if (p[1] == '/') {
            const qsizetype length = openNameSize();
            const char *gt = p + 2 + length;
            if (gt >= end || *gt != '>' || !sameName(p + 2, openName(), length, end))
                break;
            popName();
            p = gt + 1;
            _handler.endElement();
            if (_nameStarts.empty())
                break;
            continue;
        }
        if (!isNameStart(p[1]))
            break;
        const char *name = p + 1;
        const char *local = *name == ':' ? name + 1 : name;
        const char *q = nameEnd(name + 1, end, local);
        if (q >= end)
            break;
        const char *after = q + 1;
        if (*q == '/') {
            if (q + 1 >= end || q[1] != '>')
                break;
            after = q + 2;
        } else if (*q != '>') {
            break;
        }
        if (qsizetype(_nameStarts.size()) >= _maxDepth)
            break;
        p = after;
        if (*q == '/') {
            _handler.startElement(QByteArrayView(local, q - local));
            _handler.endElement();
            continue;
        }
        pushName(name, q - name, end);
        _handler.startElement(QByteArrayView(local, q - local));
    }
    _pos = p - data;
}

XmlScanner::Step XmlScanner::text(qsizetype end, bool complete)
{
    const char *data = _data.data();
    if (_nameStarts.empty()) {
        // Outside the root element only white space may stand.
        for (qsizetype i = _pos; i < end; ++i) {
            if (!isSpace(data[i])) {
                fail(_rootSeen ? u"Extra content at end of document."_s : u"Start tag expected."_s, i);
                return Step::failed;
            }
        }
        _pos = end;
        return Step::done;
    }
    if (find(data + _pos, data + end, '&') == data + end) {
        _handler.characters(QByteArrayView(data + _pos, end - _pos));
        _pos = end;
        return Step::done;
    }
    // With references: resolved into the scratch buffer; one cut off by the end of the bytes waits.
    _scratch.clear();
    qsizetype at = _pos;
    while (at < end) {
        const char *next = static_cast<const char *>(std::memchr(data + at, '&', std::size_t(end - at)));
        const qsizetype ref = next ? next - data : end;
        _scratch.append(data + at, ref - at);
        at = ref;
        if (at == end)
            break;
        const char *semicolon = static_cast<const char *>(std::memchr(data + at, ';', std::size_t(end - at)));
        if (!semicolon && !complete && end - at < 16)
            break;
        if (!resolveReference(at, end, &_scratch))
            return Step::failed;
    }
    if (!_scratch.isEmpty())
        _handler.characters(_scratch);
    _pos = at;
    return at == end ? Step::done : Step::more;
}

bool XmlScanner::resolveReference(qsizetype &at, qsizetype end, QByteArray *out)
{
    // at is on "&"; on success it ends past ";".
    const char *data = _data.data();
    const qsizetype start = at;
    qsizetype i = at + 1;
    while (i < end && i - start <= 16 && data[i] != ';')
        ++i;
    if (i >= end || data[i] != ';') {
        fail(u"Invalid entity reference."_s, start);
        return false;
    }
    const QByteArrayView name(data + start + 1, i - start - 1);
    at = i + 1;
    if (name.startsWith('#')) {
        const bool hex = name.size() > 1 && name[1] == 'x';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        bool ok = !digits.isEmpty();
        char32_t code = 0;
        for (const char c : digits) {
            int value = -1;
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            if (value < 0 || code > 0x10FFFF) {
                ok = false;
                break;
            }
            code = code * (hex ? 16 : 10) + char32_t(value);
        }
        if (!ok || !isXmlChar(code)) {
            fail(u"Invalid character reference."_s, start);
            return false;
        }
        if (out)
            appendUtf8(*out, code);
        return true;
    }
    char resolved = 0;
    if (name == "lt")
        resolved = '<';
    else if (name == "gt")
        resolved = '>';
    else if (name == "amp")
        resolved = '&';
    else if (name == "apos")
        resolved = '\'';
    else if (name == "quot")
        resolved = '"';
    if (!resolved) {
        fail(u"Entity '%1' not declared."_s.arg(QString::fromUtf8(name)), start);
        return false;
    }
    if (out)
        *out += resolved;
    return true;
}

XmlScanner::Step XmlScanner::section()
{
    // Read as it comes: only what could begin the terminator waits for the next bytes.
    const QByteArrayView terminator = _section == Section::instruction ? QByteArrayView("?>")
        : _section == Section::comment                                ? QByteArrayView("-->")
                                                                      : QByteArrayView("]]>");
    const qsizetype found = _data.indexOf(terminator, _pos);
    const qsizetype contentEnd = found >= 0 ? found : qMax(_pos, _data.size() - (terminator.size() - 1));
    if (_section == Section::cdata && contentEnd > _pos)
        _handler.characters(_data.sliced(_pos, contentEnd - _pos));
    if (found < 0) {
        _pos = contentEnd;
        return Step::more;
    }
    _pos = found + terminator.size();
    _section = Section::none;
    return Step::done;
}

XmlScanner::Step XmlScanner::markup(bool atEnd)
{
    const qsizetype left = _data.size() - _pos;
    const QByteArrayView rest = _data.sliced(_pos);
    if (left < 2)
        return Step::more;
    const char kind = rest[1];
    if (kind == '/')
        return endTag();
    if (kind == '?') {
        // A processing instruction, the XML declaration among them: nothing in it matters here.
        if (left < 3)
            return Step::more;
        if (!isNameStart(rest[2])) {
            fail(u"Invalid processing instruction."_s, _pos);
            return Step::failed;
        }
        _section = Section::instruction;
        _pos += 2;
        return Step::done;
    }
    if (kind == '!') {
        if (left < 9 && (QByteArrayView("<!--").startsWith(rest) || QByteArrayView("<![CDATA[").startsWith(rest)
                         || QByteArrayView("<!DOCTYPE").startsWith(rest)))
            return Step::more;
        if (rest.startsWith("<!--")) {
            _section = Section::comment;
            _pos += 4;
            return Step::done;
        }
        if (rest.startsWith("<![CDATA[")) {
            if (_nameStarts.empty()) {
                fail(u"Start tag expected."_s, _pos);
                return Step::failed;
            }
            _section = Section::cdata;
            _pos += 9;
            return Step::done;
        }
        if (rest.startsWith("<!DOCTYPE")) {
            fail(u"A document type declaration is not accepted."_s, _pos);
            return Step::failed;
        }
        fail(u"Invalid markup."_s, _pos);
        return Step::failed;
    }
    return startTag(atEnd);
}

XmlScanner::Step XmlScanner::startTag(bool atEnd)
{
    const char *data = _data.data();
    const qsizetype size = _data.size();
    // A tag cut by the end of the bytes is read again whole, but not before a ">" has come since.
    if (_searched > _pos && !std::memchr(data + _searched, '>', std::size_t(size - _searched))) {
        _searched = size;
        if (size - _pos > maxTagBytes) {
            fail(u"Tag too long."_s, _pos);
            return Step::failed;
        }
        return Step::more;
    }
    qsizetype i = _pos + 1; // markup() saw two bytes at least
    if (!isNameStart(data[i])) {
        fail(u"Invalid element name."_s, i);
        return Step::failed;
    }
    const qsizetype nameStart = i;
    qsizetype colon = -1; // the prefix ends at the last ":"
    while (i < size && isNameChar(data[i])) {
        if (data[i] == ':')
            colon = i;
        ++i;
    }
    const qsizetype nameEnd = i;
    bool empty = false;
    for (;;) {
        const qsizetype beforeSpace = i;
        while (i < size && isSpace(data[i]))
            ++i;
        if (i >= size)
            break;
        if (data[i] == '>') {
            ++i;
            goto complete;
        }
        if (data[i] == '/') {
            if (i + 1 >= size)
                break;
            if (data[i + 1] != '>') {
                fail(u"Expected '>'."_s, i + 1);
                return Step::failed;
            }
            empty = true;
            i += 2;
            goto complete;
        }
        // An attribute: name, "=", a quoted value without "<" and with valid references.
        if (i == beforeSpace || !isNameStart(data[i])) {
            fail(u"Invalid attribute."_s, i);
            return Step::failed;
        }
        while (i < size && isNameChar(data[i]))
            ++i;
        while (i < size && isSpace(data[i]))
            ++i;
        if (i >= size)
            break;
        if (data[i] != '=') {
            fail(u"Expected '='."_s, i);
            return Step::failed;
        }
        ++i;
        while (i < size && isSpace(data[i]))
            ++i;
        if (i >= size)
            break;
        const char quote = data[i];
        if (quote != '"' && quote != '\'') {
            fail(u"Expected a quoted attribute value."_s, i);
            return Step::failed;
        }
        const char *close = static_cast<const char *>(std::memchr(data + i + 1, quote, std::size_t(size - i - 1)));
        if (!close)
            break;
        const qsizetype valueEnd = close - data;
        for (qsizetype v = i + 1; v < valueEnd; ++v) {
            if (data[v] == '<') {
                fail(u"'<' in an attribute value."_s, v);
                return Step::failed;
            }
            if (data[v] == '&') {
                qsizetype at = v;
                if (!resolveReference(at, valueEnd, nullptr))
                    return Step::failed;
                v = at - 1;
            }
        }
        i = valueEnd + 1;
        if (i < size && !isSpace(data[i]) && data[i] != '>' && data[i] != '/') {
            fail(u"Expected white space between attributes."_s, i);
            return Step::failed;
        }
    }
    // The bytes ended inside the tag; the next ">" brings it back.
    _searched = size;
    if (atEnd)
        return Step::more;
    if (size - _pos > maxTagBytes) {
        fail(u"Tag too long."_s, _pos);
        return Step::failed;
    }
    return Step::more;

complete:
    _searched = 0;
    if (_nameStarts.empty() && _rootSeen) {
        fail(u"Extra content at end of document."_s, _pos);
        return Step::failed;
    }
    if (qsizetype(_nameStarts.size()) >= _maxDepth) {
        fail(u"The answer is nested deeper than %1 elements."_s.arg(_maxDepth), _pos);
        return Step::failed;
    }
    _rootSeen = true;
    const QByteArrayView local(data + (colon < 0 ? nameStart : colon + 1), nameEnd - (colon < 0 ? nameStart : colon + 1));
    _pos = i;
    if (empty) {
        _handler.startElement(local);
        _handler.endElement();
        return Step::done;
    }
    pushName(data + nameStart, nameEnd - nameStart, data + size);
    _handler.startElement(local);
    return Step::done;
}

XmlScanner::Step XmlScanner::endTag()
{
    const char *data = _data.data();
    const qsizetype size = _data.size();
    if (!_nameStarts.empty()) {
        // The common case: the open element's name, then ">".
        const qsizetype length = openNameSize();
        const qsizetype gt = _pos + 2 + length;
        if (gt < size && data[gt] == '>' && same(data + _pos + 2, openName(), length)) {
            popName();
            _pos = gt + 1;
            _handler.endElement();
            return Step::done;
        }
    }
    const void *gt = std::memchr(data + _pos, '>', std::size_t(size - _pos));
    if (!gt) {
        if (size - _pos > maxTagBytes) {
            fail(u"Tag too long."_s, _pos);
            return Step::failed;
        }
        return Step::more;
    }
    const qsizetype end = static_cast<const char *>(gt) - data;
    if (_nameStarts.empty()) {
        fail(u"Unexpected end tag."_s, _pos);
        return Step::failed;
    }
    // The name must be that of the open element, then only white space may stand before ">".
    const qsizetype length = openNameSize();
    qsizetype i = _pos + 2 + length;
    if (i > end || std::memcmp(data + _pos + 2, openName(), std::size_t(length)) != 0
        || (i < end && !isSpace(data[i]))) {
        fail(u"Opening and ending tag mismatch."_s, _pos);
        return Step::failed;
    }
    for (; i < end; ++i) {
        if (!isSpace(data[i])) {
            fail(u"Expected '>'."_s, i);
            return Step::failed;
        }
    }
    popName();
    _pos = end + 1;
    _handler.endElement();
    return Step::done;
}

} // namespace WebDAVXml

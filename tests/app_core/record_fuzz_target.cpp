// One input through every record reader: decoding, reading, writing and reading back.
// Built as a libFuzzer target with clang (-fsanitize=fuzzer); replayed over the corpus otherwise.
#include "models/cart_item.h"
#include "models/errors.h"
#include "models/json_read.h"
#include "models/page.h"
#include "models/profile.h"
#include "models/shipping.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template<typename Record>
void checkRoundTrip(const Record &record)
{
    const QVariant back = JsonRead::decodeTree(record.toJsonText());
    if (!JsonRead::isObject(back) || !(Record::fromJson(back.toMap()) == record))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    QVariant value;
    try {
        value = JsonRead::decodeTree(text);
    } catch (const FormatError &) {
        return 0;
    }
    try {
        CartItem::decodeList(QString::fromUtf8(text));
    } catch (const FormatError &) {
        std::abort(); // decodeTree accepted this text
    }
    if (!JsonRead::isObject(value))
        return 0;
    const QVariantMap json = value.toMap();

    Profile profile = Profile::fromJson(json);
    if (!profile.balance)
        profile.balance = 0.0; // a none balance reads back as 0.0
    checkRoundTrip(profile);
    checkRoundTrip(ShippingTable::fromJson(json));
    checkRoundTrip(ShippingZone::fromJson(json));
    checkRoundTrip(CartItem::fromJson(json));
    try {
        checkRoundTrip(Page::fromJson(json));
    } catch (const TypeError &) {
    }
    (void)JsonRead::textForm(value);
    return 0;
}

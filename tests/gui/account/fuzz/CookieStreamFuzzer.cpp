// libFuzzer target over the stored cookie list's reader: any bytes a damaged "cookies.ini" holds.
#include "gui/account/CookieStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QDataStream stream(bytes);
    QList<QNetworkCookie> cookies;
    stream >> cookies;
    return 0;
}

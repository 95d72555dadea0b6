// The online client's text layer over arbitrary bytes: the request code decodes anything and
// encodes back to the same bytes; field extraction, secret and traffic masking and the UTF
// conversions stay inside their buffers.
#include "fuzz/FuzzTarget.h"
#include "fuzz/OnlineFuzz.h"

#include <cstdlib>
#include <cstring>

OV_FUZZ_TARGET(fuzz_online_text)
{
    static onlinefuzz::ScratchGame game;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string code = SSEncDec_ByteArray2Blob(data, size);
    std::vector<uint8_t> back;
    if (SSEncDec_Blob2ByteArray(back, code.c_str()) != int(size) || (size && std::memcmp(back.data(), data, size)))
        std::abort();
    const std::string terminated = text.substr(0, std::strlen(text.c_str()));
    SSEncDec_Blob2String(terminated.c_str());

    char field[16];
    for (int n = 0; n < 6; ++n) {
        QX_API_PARSE_DATA(terminated.c_str(), field, sizeof(field), n, '|');
        std::string whole;
        QX_API_PARSE_DATA_NEW(terminated.c_str(), whole, n, '|');
        if (std::strlen(field) > 15)
            std::abort();
    }
    QX_MaskSecrets(terminated.c_str());
    // Traffic traces mask whatever a server sends (the "b=" parameters decoded and encoded again).
    QX_MaskTraffic(text.data(), text.size());
    const std::string request = "GET /s?b=" + code + "&v=7 HTTP/1.1\r\n\r\n";
    QX_MaskTraffic(request.data(), request.size());
    QX_IsSafeValue(terminated.c_str());
    QX_API_IP_STR2INT(terminated.c_str());
    uint16_t units[64];
    ConvertUTF8ToUnicode(units, 64, text.data(), int(size));
    UTF8ToUnicode_Old(units, 64, terminated.c_str());
    char utf8[64];
    ConvertUnicodeToUTF8_Old(utf8, sizeof(utf8), units);
    TranslateUtf82WChar(text.data(), int(size));
    return 0;
}

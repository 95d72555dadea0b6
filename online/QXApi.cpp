/*
 * Gives the online client its helpers for texts, time, files, addresses, field extraction, UTF-8,
 * the text code of requests and the trace. They build on each other: getValue and
 * QX_API_PARSE_DATA rest on FindField, and QX_MaskTraffic decodes a request, masks it with
 * QX_MaskSecrets and encodes it again. Shared state is the file table, the two log files, the
 * random generator and three atomics for the clock source, the trace sink and the traffic switch.
 * Encoder and decoder must stay in step: both take the low bits first.
 */
#include "online/QXApi.h"

#include "online/OnlineKeys.h"
#include "platform/DeviceServices.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <sys/time.h>

// ---------------------------------------------------------------------------------------------
// Texts and memory

size_t QX_API_STRLEN(const char* text) { return text ? std::strlen(text) : 0; }
char* QX_API_STRCPY(char* dst, const char* src) { return std::strcpy(dst, src); }
char* QX_API_STRNCPY(char* dst, const char* src, size_t n) { return std::strncpy(dst, src, n); }
char* QX_API_STRCAT(char* dst, const char* src) { return std::strcat(dst, src); }
int QX_API_STRCMP(const char* a, const char* b) { return std::strcmp(a, b); }
int QX_API_STRNCMP(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }
const char* QX_API_STRSTR(const char* text, const char* part) { return std::strstr(text, part); }

// Returns the difference of the first unlike lower-cased characters: "Ab" against "aC" gives 'b' -
// 'c' = -1. Neither pointer may be null.
int QX_API_STRCASECMP(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

const char* QX_API_STRCHR(const char* text, char c, int n)
{
    if (!text || n < 1)
        return nullptr;
    for (; *text; ++text)
        if (*text == c && --n == 0)
            return text;
    return nullptr;
}

// Finds where field n starts by stepping past the n-th c: in "a|b|c" field 0 is the text itself
// and field 2 is "c". The result points at the terminator when nothing follows.
const char* QX_API_STRCHRFIND(const char* text, char c, int n)
{
    if (!text || n < 0)
        return nullptr;
    if (n == 0)
        return text;
    const char* at = QX_API_STRCHR(text, c, n);
    return at ? at + 1 : nullptr;
}

// The caller owns the copy and frees it with delete[]. Null gives an empty text, and the
// zero-filled array supplies the terminator.
char* QX_API_STRNEW(const char* text)
{
    const size_t n = QX_API_STRLEN(text);
    char* copy = new char[n + 1]();
    if (n)
        std::memcpy(copy, text, n);
    return copy;
}

char* QX_API_STRTRIM(char* text)
{
    if (!text)
        return text;
    size_t skip = 0;
    while (text[skip] == ' ')
        ++skip;
    if (skip)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

// Changes ASCII letters whatever the locale, so the bytes of a UTF-8 sequence pass unchanged. dst
// may be src itself.
void QX_API_TOLOWER(const char* src, char* dst)
{
    if (!src || !dst)
        return;
    for (; *src; ++src, ++dst)
        *dst = (*src >= 'A' && *src <= 'Z') ? char(*src - 'A' + 'a') : *src;
    *dst = 0;
}

int QX_API_ATOI(const char* text) { return text ? std::atoi(text) : 0; }
double QX_API_ATOF(const char* text) { return text ? std::atof(text) : 0.0; }

// The buffer must hold 34 characters for base 2: a sign, 32 digits and the terminator. Digits come
// out lowest first and are then copied backwards, so -255 in base 16 gives "-FF".
char* QX_API_ITOA(int32_t value, char* buffer, int base)
{
    static const char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (base < 2 || base > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // The magnitude of the most negative value does not fit an int32_t.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    char reversed[34];
    int n = 0;
    do {
        reversed[n++] = Digits[magnitude % unsigned(base)];
        magnitude /= unsigned(base);
    } while (magnitude);
    char* out = buffer;
    if (value < 0)
        *out++ = '-';
    while (n)
        *out++ = reversed[--n];
    *out = 0;
    return buffer;
}

void* QX_API_MEMCPY(void* dst, const void* src, size_t n) { return std::memcpy(dst, src, n); }
void* QX_API_MEMSET(void* dst, int c, size_t n) { return std::memset(dst, c, n); }
void* QX_API_MALLOC(size_t n) { return std::malloc(n); }
void QX_API_FREE(void* p) { std::free(p); }

// ---------------------------------------------------------------------------------------------
// Time and numbers

static std::atomic<uint32_t (*)()> s_timeSource{nullptr};

// Milliseconds cut to 32 bits, so the value wraps about every 49.7 days; compare times by unsigned
// subtraction.
uint32_t QX_API_GET_TIME()
{
    if (uint32_t (*source)() = s_timeSource.load())
        return source();
    timeval now{};
    gettimeofday(&now, nullptr);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_usec) / 1000u);
}

void QX_API_SetTimeSourceForTests(uint32_t (*source)()) { s_timeSource.store(source); }

// A generator of its own, seeded once from the clock: the shared platform::Rand must not be
// reseeded from the clock (the game's replays depend on its sequence), and seeding on every call
// would hand out the same number twice within one second.
int QX_API_GET_RANDOM(const char* text)
{
    static std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
    // Yields 0 to 32767 plus the signed sum of the text's bytes: "AB" adds 131, while bytes from
    // 0x80 up subtract, so the result can be negative.
    int64_t value = int64_t(generator() & 0x7FFF);
    if (text)
        for (; *text; ++text)
            value += static_cast<signed char>(*text);
    return int(value);
}

// ---------------------------------------------------------------------------------------------
// Files

static FILE* l_file_list[8] = {};

// A handle is the slot number plus one, which keeps 0 free to mean failure: no free slot, or fopen
// gave null. A failed fopen leaves the slot empty for the next call.
int QX_API_FILE_OPEN(const char* path, const char* mode)
{
    for (int slot = 0; slot < 8; ++slot) {
        if (l_file_list[slot])
            continue;
        l_file_list[slot] = std::fopen(path, mode);
        return l_file_list[slot] ? slot + 1 : 0;
    }
    return 0;
}

static FILE* FileOf(int handle)
{
    return (handle >= 1 && handle <= 8) ? l_file_list[handle - 1] : nullptr;
}

size_t QX_API_FILE_READ(void* buf, size_t size, size_t count, int handle)
{
    FILE* f = FileOf(handle);
    return f ? std::fread(buf, size, count, f) : 0;
}

size_t QX_API_FILE_WRITE(const void* buf, size_t size, size_t count, int handle)
{
    FILE* f = FileOf(handle);
    return f ? std::fwrite(buf, size, count, f) : 0;
}

void QX_API_FILE_CLOSE(int handle)
{
    if (FILE* f = FileOf(handle)) {
        std::fclose(f);
        // The next open may hand out this number again, so the old handle must not be kept.
        l_file_list[handle - 1] = nullptr;
    }
}

// Leaves the file at its start, whatever its position was before.
long QX_API_FILE_GET_LENGTH(int handle)
{
    FILE* f = FileOf(handle);
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_SET);
    const long start = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return end - start;
}

// ---------------------------------------------------------------------------------------------
// Addresses

char* QX_API_IP_INT2STR(uint32_t address, char* dst)
{
    std::snprintf(dst, 16, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF,
                  (address >> 16) & 0xFF, address >> 24);
    return dst;
}

// The reverse of QX_API_IP_INT2STR. Missing parts stay 0, so "10.1" gives 0x0000010A, and text
// behind the fourth part is ignored.
uint32_t QX_API_IP_STR2INT(const char* text)
{
    uint32_t result = 0;
    if (!text)
        return 0;
    for (int part = 0; part < 4 && *text; ++part) {
        char digits[16] = {};
        size_t n = 0;
        while (*text && *text != '.') {
            if (n < sizeof(digits) - 1)
                digits[n++] = *text;
            ++text;
        }
        if (*text == '.')
            ++text;
        result |= uint32_t(std::atoi(digits) & 0xFF) << (8 * part);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Field extraction

// Finds field n: its start index and length, or -1 when it is empty or absent.
static int FindField(const char* text, int n, char separator, size_t* length)
{
    *length = 0;
    if (!text || !*text || n < 0)
        return -1;
    // counter holds the separators still to pass; characters seen while it is 0 are the field. For
    // "ab|cd" and n = 1, start is 3 and the length 2. In "a||b" field 1 has no characters, so
    // start stays -1 as for a missing field.
    int counter = n;
    int start = -1;
    for (int i = 0; text[i]; ++i) {
        if (text[i] == separator) {
            --counter;
            continue;
        }
        if (counter < 0)
            break;
        if (counter == 0) {
            if (start < 0)
                start = i;
            ++*length;
        }
    }
    return start;
}

int QX_API_PARSE_DATA(const char* text, char* out, size_t outSize, int n, char separator)
{
    // Emptied first, so a missing field leaves no old text behind. With a null out the call just
    // tells where the field starts.
    if (out && outSize)
        out[0] = 0;
    size_t length = 0;
    const int start = FindField(text, n, separator, &length);
    if (start < 0 || !out || !outSize)
        return start;
    const size_t kept = length < outSize - 1 ? length : outSize - 1;
    std::memcpy(out, text + start, kept);
    out[kept] = 0;
    return start;
}

// The result is 0 even for a missing field; the caller sees that from an empty out.
int getValue(const char* text, char* out, size_t outSize, int n, char separator)
{
    QX_API_PARSE_DATA(text, out, outSize, n, separator);
    return 0;
}

int QX_API_PARSE_DATA_NEW(const char* text, std::string& out, int n, char separator)
{
    size_t length = 0;
    const int start = FindField(text, n, separator, &length);
    out.assign(start < 0 ? "" : text + start, start < 0 ? 0 : length);
    return start;
}

// ---------------------------------------------------------------------------------------------
// UTF-8 and UTF-16

int ConvertUnicodeToUTF8(char* dst, size_t dstSize, const uint16_t* src, int count)
{
    if (!dst || !dstSize)
        return 0;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const uint16_t u = src[i];
        const size_t need = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // One byte is kept for the terminator, and a character that would not fit whole ends the
        // text instead of being split.
        if (at + need >= dstSize)
            break;
        if (need == 1) {
            dst[at++] = char(u);
        } else if (need == 2) {
            dst[at++] = char(0xC0 | (u >> 6));
            dst[at++] = char(0x80 | (u & 0x3F));
        } else {
            dst[at++] = char(0xE0 | (u >> 12));
            dst[at++] = char(0x80 | ((u >> 6) & 0x3F));
            dst[at++] = char(0x80 | (u & 0x3F));
        }
    }
    dst[at] = 0;
    return int(at);
}

int ConvertUTF8ToUnicode(uint16_t* dst, size_t dstUnits, const char* src, int length)
{
    if (!dst || !dstUnits)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t units = 0;
    int i = 0;
    while (i < length && units + 1 < dstUnits) {
        const unsigned char lead = s[i];
        // The index tests keep the reads within length. EA B0 80 joins 0x0A, 0x30 and 0x00 to
        // 0xAC00. A byte from 0x80 to 0xBF in lead position is copied as it is.
        if (lead >= 0xE0 && i + 2 < length) {
            dst[units++] = uint16_t(((lead & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else if (lead >= 0xC0 && lead < 0xE0 && i + 1 < length) {
            dst[units++] = uint16_t(((lead & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (lead >= 0xC0) {
            break;  // a sequence cut by the end of the input
        } else {
            dst[units++] = lead;
            ++i;
        }
    }
    dst[units] = 0;
    return int(units);
}

// With a null dst it measures: the result then includes the terminator and is the size to
// allocate, while the converting call returns the length without it. src must end with a zero
// unit.
int ConvertUnicodeToUTF8_Old(char* dst, size_t dstSize, const uint16_t* src)
{
    int count = 0;
    while (src[count])
        ++count;
    if (!dst) {
        int bytes = 0;
        for (int i = 0; i < count; ++i)
            bytes += src[i] < 0x80 ? 1 : src[i] < 0x800 ? 2 : 3;
        return bytes + 1;
    }
    return ConvertUnicodeToUTF8(dst, dstSize, src, count);
}

int UTF8ToUnicode_Old(uint16_t* dst, size_t dstUnits, const char* src)
{
    if (!dst || !dstUnits)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t units = 0;
    while (*s && units + 1 < dstUnits) {
        // The leading 1 bits of the first byte give the sequence length: 0xEA has three, so 0xFF
        // >> 4 keeps its low 4 bits and two more bytes add 6 bits each.
        int ones = 0;
        while (ones < 8 && (*s & (0x80 >> ones)))
            ++ones;
        if (ones == 0 || ones >= 7) {
            dst[units++] = *s++;
            continue;
        }
        const int len = ones < 2 ? 2 : ones;
        uint32_t value = *s & (0xFF >> (ones + 1));
        int k = 1;
        for (; k < len && s[k]; ++k)
            value = (value << 6) | (s[k] & 0x3F);
        dst[units++] = uint16_t(value);
        s += k;  // a sequence cut by the terminator ends the text
    }
    dst[units] = 0;
    return int(units);
}

// A byte yields at most one unit, so length + 1 units suffice. The terminator stays in the result
// as its last element.
std::vector<uint16_t> TranslateUtf82Unicode(const char* text, int length)
{
    std::vector<uint16_t> out(size_t(length < 0 ? 0 : length) + 1, 0);
    const int n = ConvertUTF8ToUnicode(out.data(), out.size(), text, length);
    out.resize(size_t(n) + 1);
    return out;
}

std::vector<wchar_t> TranslateUtf82WChar(const char* text, int length)
{
    const std::vector<uint16_t> units = TranslateUtf82Unicode(text, length);
    return std::vector<wchar_t>(units.begin(), units.end());
}

std::string TranslateUnicode2Utf8(const uint16_t* src, int count)
{
    if (count < 1)
        return std::string();
    std::vector<char> out(size_t(count) * 3 + 1, 0);
    const int n = ConvertUnicodeToUTF8(out.data(), out.size(), src, count);
    return std::string(out.data(), size_t(n));
}

std::string TranslateWChar2Utf8(const wchar_t* src, int count)
{
    std::vector<uint16_t> units;
    for (int i = 0; i < count; ++i)
        units.push_back(uint16_t(src[i]));
    return TranslateUnicode2Utf8(units.data(), count);
}

// ---------------------------------------------------------------------------------------------
// Text code

char SSEncDec_GetCharFromKeyByIndex(int value) { return OnlineKeys::TextCodeAlphabet[value & 63]; }

// strchr also finds the terminator, hence the test of c. An unknown character gives 0, the same as
// the first symbol.
int SSEncDec_GetKeyFromChar(char c)
{
    const char* at = std::strchr(OnlineKeys::TextCodeAlphabet, c);
    return (at && c) ? int(at - OnlineKeys::TextCodeAlphabet) : 0;
}

// Collects bytes in bits and gives out the low 6 at a time. "a" is 0x61: its low 6 bits are 33,
// "h", and the remaining 2 bits are 1, "B", so the code is "hB".
std::string SSEncDec_ByteArray2Blob(const uint8_t* bytes, size_t n)
{
    std::string code;
    code.reserve(n * 8 / 6 + 3);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < n; ++i) {
        bits |= uint32_t(bytes[i]) << held;
        held += 8;
        while (held >= 6) {
            code += SSEncDec_GetCharFromKeyByIndex(int(bits & 63));
            bits >>= 6;
            held -= 6;
        }
    }
    if (held > 0)
        code += SSEncDec_GetCharFromKeyByIndex(int(bits & 63));
    // A length divisible by 3 gets one more symbol, which does not change the decoded size: 3
    // bytes give 5 symbols, and 3 * 5 / 4 is 3 again.
    if (n > 0 && n % 3 == 0)
        code += SSEncDec_GetCharFromKeyByIndex(0);
    return code;
}

std::string SSEncDec_String2Blob(const char* text)
{
    return SSEncDec_ByteArray2Blob(reinterpret_cast<const uint8_t*>(text ? text : ""), QX_API_STRLEN(text));
}

int SSEncDec_Blob2ByteArray(std::vector<uint8_t>& out, const char* code)
{
    const size_t length = QX_API_STRLEN(code);
    // The division drops the spare bits of the last symbol: "hB" gives 3 * 2 / 4 = 1 byte, 33 + 64
    // = 97.
    const size_t m = 3 * length / 4;
    out.assign(m + 1, 0);
    uint32_t bits = 0;
    int held = 0;
    size_t at = 0;
    for (size_t i = 0; i < length && at < m; ++i) {
        bits |= uint32_t(SSEncDec_GetKeyFromChar(code[i])) << held;
        held += 6;
        if (held >= 8) {
            out[at++] = uint8_t(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    }
    out.resize(m);
    return int(m);
}

std::string SSEncDec_Blob2String(const char* code)
{
    std::vector<uint8_t> bytes;
    SSEncDec_Blob2ByteArray(bytes, code);
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, std::strlen(text.c_str()));
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

static std::atomic<void (*)(const char*)> s_debugSink{nullptr};
static const size_t DebugBufferSize = 81920;

// Knows %d and %s. Another character after "%" is printed without taking an argument, so "%u"
// would shift the arguments after it. Pass an int32_t for %d; a null %s text prints nothing.
void QX_DEBUG_OUT(const char* format, ...)
{
    if (!format)
        return;
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f && out.size() < DebugBufferSize - 1; ++f) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        const char kind = *++f;
        if (kind == 'd') {
            char digits[34];
            out += QX_API_ITOA(va_arg(args, int32_t), digits, 10);
        } else if (kind == 's') {
            if (const char* text = va_arg(args, const char*))
                out += text;
        } else if (kind == 0) {
            break;
        } else {
            out += kind;  // the "%" is dropped, the character kept
        }
    }
    va_end(args);
    if (out.size() > DebugBufferSize - 1)
        out.resize(DebugBufferSize - 1);
    if (void (*sink)(const char*) = s_debugSink.load()) {
        sink(out.c_str());
        return;
    }
    // The client's trace is information: shown at the "info" log level only, one line each.
    if (out.empty() || out.back() != '\n')
        out += '\n';
    // Printed through "%s", so a "%" in the text is not read as a format again.
    platform::PrintInfo("%s", out.c_str());
}

void QX_DEBUG_SetSinkForTests(void (*sink)(const char* text)) { s_debugSink.store(sink); }
void QX_DEBUG_INIT() {}
void QX_DEBUG_FINALIZE() {}

#if defined(QX_TRAFFIC_PRINTS)
static std::atomic<bool> s_trafficPrints{true};
#else
static std::atomic<bool> s_trafficPrints{false};
#endif

bool QX_TrafficPrints() { return s_trafficPrints.load(); }
void QX_SetTrafficPrintsForTests(bool on) { s_trafficPrints.store(on); }

// Writes "***" for a non-empty token that follows a key: "u|bob|p|abc|" gives "u|bob|p|***|". Keys
// are matched by text, not position, so a value that reads "t" masks the token after it.
std::string QX_MaskSecrets(const char* request)
{
    static const char* const SecretKeys[] = {"p", "np", "vp", "t", "pp"};
    std::string out;
    if (!request)
        return out;
    bool maskNext = false;
    const char* token = request;
    for (;;) {
        const char* end = std::strchr(token, '|');
        const size_t n = end ? size_t(end - token) : std::strlen(token);
        const std::string value(token, n);
        const bool masked = maskNext && n;
        out += masked ? std::string("***") : value;
        maskNext = false;
        // A masked value is not tested as a key, so in "p|p|x" the "x" stays.
        if (!masked)
            for (const char* key : SecretKeys)
                if (value == key)
                    maskNext = true;
        if (!end)
            break;
        out += '|';
        token = end + 1;
    }
    return out;
}

std::string QX_MaskTraffic(const char* data, size_t n)
{
    const std::string text(data ? data : "", data ? n : 0);
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t b = text.find("b=", at);
        // "b=" counts at the start of the text or after "?", "&" or a newline, so the end of a
        // longer name such as "ab=" is passed over.
        while (b != std::string::npos && b > 0 && text[b - 1] != '?' && text[b - 1] != '&' && text[b - 1] != '\n')
            b = text.find("b=", b + 1);
        if (b == std::string::npos)
            break;
        size_t end = b + 2;
        while (end < text.size() && text[end] && std::strchr(OnlineKeys::TextCodeAlphabet, text[end]))
            ++end;
        const std::string plain = SSEncDec_Blob2String(text.substr(b + 2, end - b - 2).c_str());
        out += text.substr(at, b + 2 - at) + SSEncDec_String2Blob(QX_MaskSecrets(plain.c_str()).c_str());
        at = end;
    }
    out += text.substr(at);
    // Masks what travelled unencoded as well. The text is read as a C string here, so the result
    // ends at the first zero byte.
    return QX_MaskSecrets(out.c_str());
}

// Requests are joined with "|", so one inside a value would start a new token. Bytes from 0x80 up
// pass, which lets UTF-8 through; as signed char they would fall below 0x20. Null passes too.
bool QX_IsSafeValue(const char* value)
{
    if (!value)
        return true;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); *c; ++c)
        if (*c == '|' || *c < 0x20 || *c == 0x7F)
            return false;
    return true;
}

bool QX_AreSafeValues(std::initializer_list<const char*> values)
{
    for (const char* v : values)
        if (!QX_IsSafeValue(v))
            return false;
    return true;
}

// The traffic logs hold whole requests, secrets included: only debug builds write them.
static FILE* fp_recv = nullptr;
static FILE* fp_send = nullptr;

// "wt" empties the file, so a log that is already open is left alone and a reopened one starts
// anew.
static void OpenLog(FILE*& log, const char* name)
{
    if (QX_TrafficPrints() && !log)
        log = std::fopen(name, "wt");
}

static void SaveLog(FILE* log, const char* data, int n)
{
    if (QX_TrafficPrints() && log && data && n > 0)
        std::fwrite(data, 1, size_t(n), log);
}

// Does not look at the traffic switch, so a log opened while it was on is still closed after it
// goes off. The null lets OpenLog open it again.
static void CloseLog(FILE*& log)
{
    if (log)
        std::fclose(log);
    log = nullptr;
}

void QX_DEBUG_OPEN_RECVDATA_LOG() { OpenLog(fp_recv, "log_recv.txt"); }
void QX_DEBUG_OPEN_SENDDATA_LOG() { OpenLog(fp_send, "log_send.txt"); }
void QX_DEBUG_SAVE_RECVDATA_LOG(const char* data, int n) { SaveLog(fp_recv, data, n); }
void QX_DEBUG_SAVE_SENDDATA_LOG(const char* data, int n) { SaveLog(fp_send, data, n); }
void QX_DEBUG_CLOSE_RECVDATA_LOG() { CloseLog(fp_recv); }
void QX_DEBUG_CLOSE_SENDDATA_LOG() { CloseLog(fp_send); }

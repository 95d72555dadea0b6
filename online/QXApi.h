// QXApi: the online client's thin layer over the C library (texts, memory, time, files,
// addresses), its field extraction from "|"-separated texts, UTF-8/UTF-16 conversion, the 6-bit
// request text code and its one diagnostic printer. Every other file of online/ uses these.
// Main thread, except QX_API_GET_TIME and QX_DEBUG_OUT, which any thread may call.
//
// Texts from servers are never trusted to fit: every function that fills a caller's buffer takes
// the buffer's size and cuts what does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

// Whole requests, replies and the encoded request parameter reach the diagnostic output only in
// debug builds (the online library defines QX_TRAFFIC_PRINTS there), always masked
// (QX_MaskTraffic). Tests switch the prints on in any build to check the masks.
bool QX_TrafficPrints();
void QX_SetTrafficPrintsForTests(bool on);

// Texts.
size_t QX_API_STRLEN(const char* text);
char* QX_API_STRCPY(char* dst, const char* src);
char* QX_API_STRNCPY(char* dst, const char* src, size_t n);
char* QX_API_STRCAT(char* dst, const char* src);
int QX_API_STRCMP(const char* a, const char* b);
int QX_API_STRNCMP(const char* a, const char* b, size_t n);
const char* QX_API_STRSTR(const char* text, const char* part);
int QX_API_STRCASECMP(const char* a, const char* b);
// The n-th occurrence of c (n from 1), or null.
const char* QX_API_STRCHR(const char* text, char c, int n);
// Just after the n-th occurrence of c (text itself for n = 0), or null.
const char* QX_API_STRCHRFIND(const char* text, char c, int n);
// A new zero-filled array (delete[]) holding a copy of text; null text gives an empty copy.
char* QX_API_STRNEW(const char* text);
// Removes leading spaces in place; returns text.
char* QX_API_STRTRIM(char* text);
void QX_API_TOLOWER(const char* src, char* dst);
int QX_API_ATOI(const char* text);
double QX_API_ATOF(const char* text);
// Writes value in base 2..36 (capital letters); buffer needs 34 bytes. Returns buffer.
char* QX_API_ITOA(int32_t value, char* buffer, int base);
void* QX_API_MEMCPY(void* dst, const void* src, size_t n);
void* QX_API_MEMSET(void* dst, int c, size_t n);
void* QX_API_MALLOC(size_t n);
void QX_API_FREE(void* p);

// Kept for callers of the layer; they do nothing.
inline void QX_API_FTOA(double, char*) {}
inline void QX_API_GetNationality(char*) {}

// Milliseconds that wrap at 2^32; compare as unsigned differences.
uint32_t QX_API_GET_TIME();
// Tests replace the clock (null restores the system's).
void QX_API_SetTimeSourceForTests(uint32_t (*source)());

// A number for nonces: the client's own generator (seeded once from the time), plus the sum of the
// text's bytes. It never touches the game's shared generator, whose sequence replays rely on.
int QX_API_GET_RANDOM(const char* text);

// Files: 8 slots; a handle is the slot index + 1, 0 for none.
int QX_API_FILE_OPEN(const char* path, const char* mode);
size_t QX_API_FILE_READ(void* buf, size_t size, size_t count, int handle);
size_t QX_API_FILE_WRITE(const void* buf, size_t size, size_t count, int handle);
void QX_API_FILE_CLOSE(int handle);
long QX_API_FILE_GET_LENGTH(int handle);

// Addresses: the lowest byte of the 32-bit value is the first dotted part. dst needs 16 bytes.
char* QX_API_IP_INT2STR(uint32_t address, char* dst);
uint32_t QX_API_IP_STR2INT(const char* text);

// Field n (from 0) of a text separated by `separator`, copied into out (outSize bytes, cut to
// fit, always terminated). Returns the field's start index in text, or -1 (out empty) when the
// text is empty or the field empty or absent.
int QX_API_PARSE_DATA(const char* text, char* out, size_t outSize, int n, char separator);
int getValue(const char* text, char* out, size_t outSize, int n, char separator);
// The whole field n as a new string; returns the start index or -1 (out empty).
int QX_API_PARSE_DATA_NEW(const char* text, std::string& out, int n, char separator);

// UTF-8 and UTF-16 (16-bit units of the Basic Multilingual Plane). Destinations carry their
// capacity in units (UTF-16) or bytes (UTF-8), terminator included; conversion stops where the
// next character would not fit.
int ConvertUnicodeToUTF8(char* dst, size_t dstSize, const uint16_t* src, int count);
int ConvertUTF8ToUnicode(uint16_t* dst, size_t dstUnits, const char* src, int length);
// For a terminated UTF-16 text; with dst null, returns the bytes needed plus 1.
int ConvertUnicodeToUTF8_Old(char* dst, size_t dstSize, const uint16_t* src);
int UTF8ToUnicode_Old(uint16_t* dst, size_t dstUnits, const char* src);
std::vector<uint16_t> TranslateUtf82Unicode(const char* text, int length);
std::vector<wchar_t> TranslateUtf82WChar(const char* text, int length);
std::string TranslateUnicode2Utf8(const uint16_t* src, int count);
std::string TranslateWChar2Utf8(const wchar_t* src, int count);

// The request text code: 6-bit groups of the bytes' bits, least significant first.
char SSEncDec_GetCharFromKeyByIndex(int value);
int SSEncDec_GetKeyFromChar(char c);
std::string SSEncDec_ByteArray2Blob(const uint8_t* bytes, size_t n);
std::string SSEncDec_String2Blob(const char* text);
// Decodes into out (its size is the byte count, an extra zero after it); returns the count.
int SSEncDec_Blob2ByteArray(std::vector<uint8_t>& out, const char* code);
std::string SSEncDec_Blob2String(const char* code);

// Diagnostics. "%d" takes an int32_t, "%s" a text (null prints nothing); "%" before anything
// else is dropped. One message is cut at 81919 bytes. Never pass outside text as the format.
void QX_DEBUG_OUT(const char* format, ...);
// Tests catch the output (null restores standard output).
void QX_DEBUG_SetSinkForTests(void (*sink)(const char* text));
void QX_DEBUG_INIT();
void QX_DEBUG_FINALIZE();

// A copy of a request text ("key|value|..." pairs after its head) in which the values of the
// secret keys ("p", "np", "vp", "t" and "pp", the push pass phrase) read "***"; every print of a
// request goes through it.
std::string QX_MaskSecrets(const char* request);
// A copy of n bytes of HTTP traffic fit for the trace: each "b=" parameter (after "?", "&" or a
// line end) is decoded, masked as above and encoded again, and the "|"-joined text of a reply is
// masked as above. Traces of requests and replies at every layer go through it.
std::string QX_MaskTraffic(const char* data, size_t n);
// A value may enter a "|"-joined request only when it holds no "|" and no control character.
bool QX_IsSafeValue(const char* value);
bool QX_AreSafeValues(std::initializer_list<const char*> values);
// The refusal that operations return for such a value.
constexpr int QX_ERROR_UNSAFE_VALUE = -100;

// Traffic logs ("log_recv.txt", "log_send.txt"): only debug builds write them.
void QX_DEBUG_OPEN_RECVDATA_LOG();
void QX_DEBUG_OPEN_SENDDATA_LOG();
void QX_DEBUG_SAVE_RECVDATA_LOG(const char* data, int n);
void QX_DEBUG_SAVE_SENDDATA_LOG(const char* data, int n);
void QX_DEBUG_CLOSE_RECVDATA_LOG();
void QX_DEBUG_CLOSE_SENDDATA_LOG();

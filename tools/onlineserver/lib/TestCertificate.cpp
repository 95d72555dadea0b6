/*
 * Makes a short-lived, self-signed certificate for a host name with a fresh P-256 key, and hands
 * both back as PEM text. Each step runs only if the previous ones succeeded, and the OpenSSL
 * objects are freed at the end either way.
 */
#include "tools/onlineserver/lib/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace onlinetest {

namespace {

// Runs a PEM writer on a memory buffer; void* lets one helper serve both certificate and key. An
// empty result means failure.
std::string Pem(bool (*write)(BIO*, void*), void* object)
{
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio && write(bio, object)) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // The data belongs to the BIO, so it is copied before BIO_free.
        text.assign(data, size_t(n));
    }
    BIO_free(bio);
    return text;
}

bool AddExtension(X509* certificate, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    const bool ok = extension && X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed on success too.
    X509_EXTENSION_free(extension);
    return ok;
}

} // namespace

bool MakeTestCertificate(const std::string& host, STestCertificate& out)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    unsigned char serial[8] = {};
    bool ok = key && certificate && RAND_bytes(serial, sizeof(serial)) == 1;
    if (ok) {
        serial[0] &= 0x7F;  // a positive serial number
        BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
        ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
        BN_free(number);
    }
    if (ok) {
        // The value 2 means X.509 version 3, which extensions require.
        X509_set_version(certificate, 2);
        // Starting an hour back tolerates a client clock that runs slightly behind; the end is one
        // day ahead.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        // Signing comes last because the signature covers all the fields set before it.
        ok = X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0) == 1 &&
             X509_set_issuer_name(certificate, name) == 1 &&
             AddExtension(certificate, NID_subject_alt_name, "DNS:" + host) &&
             AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
             X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    if (ok) {
        out.certificatePem = Pem([](BIO* b, void* o) { return PEM_write_bio_X509(b, static_cast<X509*>(o)) == 1; },
                                 certificate);
        out.keyPem = Pem([](BIO* b, void* o) {
            // No cipher is given, so the key is written unencrypted and loads without a
            // passphrase.
            return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(o), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        }, key);
        ok = !out.certificatePem.empty() && !out.keyPem.empty();
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace onlinetest

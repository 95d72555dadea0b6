// TestCertificate: a certificate and its key for our TLS test servers, made at test time (no
// key or certificate is committed): an EC P-256 key and a certificate that names one host (in
// its subject and its alternative names), valid from an hour ago for a day, and signed by its
// own key as its own authority, so that a client can be told to trust exactly it.
#pragma once

#include <string>

namespace onlinetest {

struct STestCertificate
{
    std::string certificatePem;
    std::string keyPem;
};

// False when the TLS library cannot make one.
bool MakeTestCertificate(const std::string& host, STestCertificate& out);

} // namespace onlinetest

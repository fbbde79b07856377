#include "platform/TlsTrust.h"

#include <QFile>
#include <QLibrary>
#include <QSslCertificate>

#include <cstdint>

namespace platform {

namespace {

// OpenSSL loads the texts of its own errors as it starts, some 3,000 of them: 0.2 MiB of its pages and
// 50 KiB of heap for the rest of the run. A failed request's message keeps Qt's account of it (an untrusted
// certificate says so in Qt's words) and OpenSSL's error code, only not OpenSSL's name for that code.
// Declined before Qt's TLS backend starts OpenSSL in the same library, which then loads none.
void startOpenSslWithoutErrorTexts() {
    // OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS and OPENSSL_INIT_NO_LOAD_SSL_STRINGS of OpenSSL's headers.
    constexpr std::uint64_t noCryptoTexts = 0x00000001;
    constexpr std::uint64_t noSslTexts = 0x00100000;
    QLibrary ssl(QStringLiteral("ssl"), 3);
    using Init = int (*)(std::uint64_t, const void*);
    if (const auto init = reinterpret_cast<Init>(ssl.resolve("OPENSSL_init_ssl"))) {
        init(noCryptoTexts | noSslTexts, nullptr);
    }
}

} // namespace

QSslConfiguration tlsConfiguration() {
    static const QSslConfiguration configuration = [] {
        startOpenSslWithoutErrorTexts();
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        const QByteArray bundle = trustedCertificateFile();
        if (!bundle.isEmpty()) {
            trusting.setCaCertificates(QSslCertificate::fromPath(
                QFile::decodeName(bundle), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
        }
        return trusting;
    }();
    return configuration;
}

QByteArray trustedCertificateFile() {
    return qgetenv("SSL_CERT_FILE");
}

} // namespace platform

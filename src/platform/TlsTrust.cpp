#include "platform/TlsTrust.h"

#include <QFile>
#include <QSslCertificate>

namespace platform {

QSslConfiguration tlsConfiguration() {
    static const QSslConfiguration configuration = [] {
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

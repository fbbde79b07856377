// The update download's reading of the server's answer: its status and headers decide whether the body is
// the package, how long it says it is, whether it is critical, or whether it is refused or redirected.
// Input: an answer's head as a server sends it, a status line then "Name: value" lines.

#include "FuzzSupport.h"

#include "core/UpdateResponse.h"

#include <utility>

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;
using updates::ResponseHead;

constexpr qint64 kSizeLimit = 512LL * 1024 * 1024;

bool operator==(const ResponseHead& a, const ResponseHead& b) {
    return a.kind == b.kind && a.length == b.length && a.critical == b.critical;
}

bool anyContains(const Headers& headers, const char* name, const char* word) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0 && value.toLower().contains(word)) {
            return true;
        }
    }
    return false;
}

// What Qt hands over: each name once, in the case it first came in, repeated fields joined with ", ".
Headers joinedAsQtDoes(const Headers& headers) {
    Headers joined;
    for (const auto& [key, value] : headers) {
        auto it = std::find_if(joined.begin(), joined.end(), [&key](const auto& entry) {
            return entry.first.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (it == joined.end()) {
            joined.append({key, value});
        } else {
            it->second += ", " + value;
        }
    }
    return joined;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> lines = fuzz::bytes(data, size).split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    const int status = statusLine.mid(statusLine.indexOf(' ') + 1).split(' ').value(0).toInt();
    Headers headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
    }

    const ResponseHead head = updates::readResponseHead(status, headers, kSizeLimit);
    if (status >= 300 && status < 400) {
        FUZZ_CHECK(head.kind == ResponseHead::Kind::redirect);
    } else if (status < 200 || status >= 300) {
        FUZZ_CHECK(head.kind == ResponseHead::Kind::refused);
    } else {
        FUZZ_CHECK(head.length >= 0);
        FUZZ_CHECK((head.kind == ResponseHead::Kind::tooLarge) == (head.length > kSizeLimit));
        FUZZ_CHECK(head.kind == ResponseHead::Kind::tooLarge || head.kind == ResponseHead::Kind::package);
        // Chunks end the body, whatever length is announced beside them.
        if (anyContains(headers, "Transfer-Encoding", "chunked")) {
            FUZZ_CHECK(head.length == 0);
        }
        // An announced length is a limit of its own: exactly as long passes, a byte less does not.
        if (head.length > 0) {
            FUZZ_CHECK(updates::readResponseHead(status, headers, head.length).kind ==
                       ResponseHead::Kind::package);
            FUZZ_CHECK(updates::readResponseHead(status, headers, head.length - 1).kind ==
                       ResponseHead::Kind::tooLarge);
        }
    }
    // Qt's joining of repeated fields, and the case of the names, change nothing.
    FUZZ_CHECK(updates::readResponseHead(status, joinedAsQtDoes(headers), kSizeLimit) == head);
    Headers shouted = headers;
    for (auto& entry : shouted) {
        entry.first = entry.first.toUpper();
    }
    FUZZ_CHECK(updates::readResponseHead(status, shouted, kSizeLimit) == head);
    return 0;
}

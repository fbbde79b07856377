#include "core/StringHelpers.h"

#include "platform/AsciiChars.h"

#include <QFontMetricsF>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <limits>

namespace strings {

namespace {

// Compares two runs of digits by their value: leading zeros do not count, and an empty run is zero.
int compareDigitRuns(QStringView a, QStringView b) {
    while (!a.isEmpty() && a.front() == QLatin1Char('0')) {
        a = a.mid(1);
    }
    while (!b.isEmpty() && b.front() == QLatin1Char('0')) {
        b = b.mid(1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// How a character of a non-digit run sorts: a tilde before everything, even the run's end (0), letters
// before every other character.
int sortWeight(QChar c) {
    if (c == QLatin1Char('~')) {
        return -1;
    }
    return platform::isAsciiLetter(c) ? int(c.unicode()) : int(c.unicode()) + 256;
}

QStringView takeRun(QStringView& text, bool digits) {
    qsizetype end = 0;
    while (end < text.size() && platform::isAsciiDigit(text.at(end)) == digits) {
        ++end;
    }
    const QStringView run = text.left(end);
    text = text.mid(end);
    return run;
}

// Debian's order of two upstream versions or two revisions: alternately the leading non-digit runs,
// character by character, and the leading digit runs, by value, until one differs.
int compareVersionPart(QStringView a, QStringView b) {
    while (!a.isEmpty() || !b.isEmpty()) {
        const QStringView textA = takeRun(a, false);
        const QStringView textB = takeRun(b, false);
        for (qsizetype i = 0; i < textA.size() || i < textB.size(); ++i) {
            const int weightA = i < textA.size() ? sortWeight(textA.at(i)) : 0;
            const int weightB = i < textB.size() ? sortWeight(textB.at(i)) : 0;
            if (weightA != weightB) {
                return weightA < weightB ? -1 : 1;
            }
        }
        if (const int c = compareDigitRuns(takeRun(a, true), takeRun(b, true)); c != 0) {
            return c;
        }
    }
    return 0;
}

// [epoch:]upstream[-revision]: the epoch only when digits stand before the first colon, the revision after
// the last hyphen.
struct DebianVersion {
    QStringView epoch;
    QStringView upstream;
    QStringView revision;
};

DebianVersion splitVersion(QStringView version) {
    DebianVersion parts;
    const qsizetype colon = version.indexOf(QLatin1Char(':'));
    if (colon > 0 && std::all_of(version.begin(), version.begin() + colon, platform::isAsciiDigit)) {
        parts.epoch = version.left(colon);
        version = version.mid(colon + 1);
    }
    const qsizetype hyphen = version.lastIndexOf(QLatin1Char('-'));
    parts.upstream = hyphen < 0 ? version : version.left(hyphen);
    parts.revision = hyphen < 0 ? QStringView() : version.mid(hyphen + 1);
    return parts;
}

// Offsets of the grapheme boundaries of `text`, 0 and its length included.
QList<qsizetype> graphemeBoundaries(const QString& text) {
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        boundaries.append(at);
    }
    if (boundaries.last() != text.size()) {
        boundaries.append(text.size());
    }
    return boundaries;
}

} // namespace

ComparisonResult compareVersion(const QString& receiver, const QString& other) {
    int c = 0;
    if (receiver.isEmpty() || other.isEmpty()) {
        c = receiver.isEmpty() ? (other.isEmpty() ? 0 : -1) : 1; // no version is older than any
    } else {
        const DebianVersion left = splitVersion(receiver);
        const DebianVersion right = splitVersion(other);
        c = compareDigitRuns(left.epoch, right.epoch);
        if (c == 0) {
            c = compareVersionPart(left.upstream, right.upstream);
        }
        if (c == 0) {
            c = compareVersionPart(left.revision, right.revision);
        }
    }
    return c < 0 ? ComparisonResult::ascending
                 : (c > 0 ? ComparisonResult::descending : ComparisonResult::same);
}

bool isSameVersion(const QString& receiver, const QString& other) {
    return compareVersion(receiver, other) == ComparisonResult::same;
}
bool isNewerVersion(const QString& receiver, const QString& than) {
    return compareVersion(receiver, than) == ComparisonResult::descending;
}
bool isNewerOrSameVersion(const QString& receiver, const QString& other) {
    return compareVersion(receiver, other) != ComparisonResult::ascending;
}
bool isOlderVersion(const QString& receiver, const QString& than) {
    return compareVersion(receiver, than) == ComparisonResult::ascending;
}
bool isOlderOrSameVersion(const QString& receiver, const QString& other) {
    return compareVersion(receiver, other) != ComparisonResult::descending;
}

QRectF heightForWidth(const QString& text, qreal width, const QFont& font) {
    const QFontMetricsF metrics(font);
    const QRectF bounds(0, 0, width, std::numeric_limits<int>::max());
    return metrics.boundingRect(bounds, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
}

QString characterAt(const QString& text, int offset) {
    return substring(text, offset, offset + 1);
}

QString substring(const QString& text, int start, int end) {
    if (start < 0 || end <= start) {
        return QString();
    }
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    const qsizetype characters = boundaries.size() - 1;
    if (end > characters) {
        return QString();
    }
    return text.mid(boundaries.at(start), boundaries.at(end) - boundaries.at(start));
}

std::optional<int> offsetOf(const QString& text, const QString& needle) {
    const qsizetype at = text.indexOf(needle);
    if (at < 0) {
        return std::nullopt;
    }
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    int characters = 0;
    while (characters < boundaries.size() && boundaries.at(characters) < at) {
        ++characters;
    }
    return characters;
}

QString snakeCased(const QString& text) {
    return text.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace strings

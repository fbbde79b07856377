/*
 * Draws the main window's network status graphic and animates it to match the connection state.
 * The constructor sets fixed frames for its parts: a background hexagon, an icon hexagon carrying
 * a child flag view, three dashed dots, a status dot, and two rows of bars. It then gives the
 * animatable parts to m_driver, along with paintedRect and moveFlag as callbacks. setState picks
 * one of three draw routines; each one clears all animations, recolours parts and adds that
 * state's animations. The hexagon shapes exist only once setupShadows has added them. Their
 * shadowed images, like the shadow blurs, are cached by look and pixel ratio, so a repaint copies
 * pixmaps instead of blurring again. Showing the view unpauses the driver and redraws the state;
 * hiding it stops the animations and pauses the driver.
 */
#include "mainwindow/MainNetworkView.h"

#include "core/Log.h"
#include "platform/Bundle.h"
#include "platform/PaintedImage.h"
#include "sdk/VeltrixXPC.h"
#include "toolkit/Colors.h"
#include "toolkit/FlagImageCache.h"
#include "toolkit/ViewAnimation.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using layeranim::Animation;
using layeranim::FillMode;
using layeranim::Property;

namespace {

// The layout: a background hexagon, the icon hexagon on it with the flag, the dashed line and the status
// dot under them, and the bars on both sides, bar 1 nearest the hexagon.
constexpr QSize kViewSize(320, 212);
constexpr QRectF kNwBgFrame(90, 4, 140, 140);
constexpr QRectF kIconBgFrame(102, 16, 116, 116);
constexpr double kFlagSide = 60.0;
constexpr double kDashDotSide = 4.0;
// Tops of the three dashed dots, 10 apart. They run from 152, below the background hexagon's
// bottom at 144, down to 172, above the status dot's top at 182.
constexpr double kDashDotTops[3] = {152.0, 162.0, 172.0};
constexpr QRectF kStatusDotFrame(147, 182, 26, 26);
constexpr double kStatusIconSide = 14.0;
constexpr double kBarWidth = 3.0;
// Bars are 3 wide on a pitch of 6, leaving 3-pixel gaps. Left bars extend leftward from x 90 and
// right bars rightward from x 230, which are the background hexagon's two side edges (90 and 90 +
// 140).
constexpr double kBarPitch = 6.0;
// Every bar's bottom sits on y 90. For example, left bar 0 gets the frame (87, 60, 3, 30), and
// left bar 1 gets (81, 66, 3, 24).
constexpr double kBarBaseline = 90.0;
constexpr double kLeftBarRight = 90.0;
constexpr double kRightBarLeft = 230.0;
// One height per bar index, used by both rows, so the left and right rows mirror each other.
constexpr double kBarHeights[MainNetworkView::barCount] = {30, 24, 28, 19, 24, 15, 20, 12, 16, 10, 12, 8, 8};

// How far a hexagon's image reaches past its frame: the widest glow (blur 14) and the hover's growth.
constexpr double kHexagonImageMargin = 14.0 * 2.0 + 6.0 + 2.0;

constexpr double kHexagonLineWidth = 2.0;
constexpr double kHexagonCornerRadius = 5.0;
constexpr int kHexagonSides = 6;

// Used only to build the Palette colours below.
QColor hexColor(const char* hex) {
    return colorFromHexString(QString::fromLatin1(hex));
}

// The view's fixed colours.
struct Palette {
    QColor dashedNormal = toolkit::secondaryTint;
    QColor dashedConnected = hexColor("#3382F2");
    QColor dotConnecting = toolkit::secondaryTint;
    QColor dotConnected = hexColor("#3ACC73");
    QColor disconnectedAnimation = toolkit::secondaryTint;
    QColor connectedAnimation = hexColor("#2664CB");
    QColor connectedShadow = hexColor("#0C66FDAA");
    QColor connectingShadow = hexColor("#0280FA66");
    QColor disconnectedShadow = hexColor("#00000066");
    QColor iconHexagonFill = hexColor("#FFFFFF4D");
    QColor backgroundHexagonFill = hexColor("#E6E7ED");
    QColor bar = hexColor("#6F9CD980");
};

// A function-local static, built once on the first call; after that, every caller shares the same
// Palette.
const Palette& colours() {
    static const Palette palette;
    return palette;
}

// Rotated so there is a corner at the top and at the bottom, with flat vertical sides on the left
// and right.
QPainterPath hexagonPath(const QRectF& rect) {
    return roundedPolygonPath(rect, kHexagonLineWidth, kHexagonSides, kHexagonCornerRadius, M_PI / 2.0);
}

} // namespace

// Builds a regular polygon with corners rounded by quadratic curves. It is fitted into the square
// at rect's top-left whose side is the shorter of rect's sides. Fewer than 3 sides gives an empty
// path.
QPainterPath roundedPolygonPath(const QRectF& rect, double lineWidth, int sides, double cornerRadius,
                                double rotationOffset) {
    QPainterPath path;
    if (sides < 3) {
        return path;
    }
    const double theta = 2.0 * M_PI / sides;
    const double width = std::min(rect.width(), rect.height());
    const QPointF centre(rect.x() + width / 2.0, rect.y() + width / 2.0);
    // Radius is the distance from the centre to a sharp corner, and inner is the centre-to-corner
    // distance with the rounding taken off. Example with a 116 square, line width 2, corner radius
    // 5 and 6 sides (cos 60° = 0.5): radius = (116 − 2 + 5 − 2.5) / 2 = 58.25, and inner = 53.25.
    const double radius = (width - lineWidth + cornerRadius - std::cos(theta) * cornerRadius) / 2.0;
    const double inner = radius - cornerRadius;
    auto around = [](const QPointF& at, double r, double angle) {
        return QPointF(at.x() + r * std::cos(angle), at.y() + r * std::sin(angle));
    };
    double angle = rotationOffset;
    // Starts just past the first corner, on its outgoing edge, one cornerRadius step in the
    // direction of the next corner.
    path.moveTo(around(around(centre, inner, angle), cornerRadius, angle + theta));
    for (int i = 0; i < sides; ++i) {
        angle += theta;
        const QPointF corner = around(centre, inner, angle);
        // Runs a straight edge to just before the next corner, then a quadratic curve whose
        // control point is the sharp corner at full radius, ending just past that corner.
        path.lineTo(around(corner, cornerRadius, angle - theta));
        path.quadTo(around(centre, radius, angle), around(corner, cornerRadius, angle + theta));
    }
    path.closeSubpath();
    return path;
}

MainNetworkView::MainNetworkView(QWidget* parent) : XibView(parent), m_driver(this) {
    loadView();
    setFixedSize(kViewSize);

    m_nwBg.frame = kNwBgFrame;
    m_iconBg.frame = kIconBgFrame;
    m_dot.frame = kStatusDotFrame;
    for (int i = 0; i < 3; ++i) {
        m_dots[i].frame =
            QRectF(kViewSize.width() / 2.0 - kDashDotSide / 2.0, kDashDotTops[i], kDashDotSide, kDashDotSide);
        m_dots[i].cornerRadius = kDashDotSide / 2.0;
    }
    for (int i = 0; i < barCount; ++i) {
        const double height = kBarHeights[i];
        m_left[i].frame =
            QRectF(kLeftBarRight - kBarWidth - i * kBarPitch, kBarBaseline - height, kBarWidth, height);
        m_right[i].frame = QRectF(kRightBarLeft + i * kBarPitch, kBarBaseline - height, kBarWidth, height);
        m_left[i].bgColor = colours().bar;
        m_right[i].bgColor = colours().bar;
    }
    for (NetworkViewPart* part : {&m_nwBg, &m_iconBg, &m_dot, &m_dots[0], &m_dots[1], &m_dots[2]}) {
        // Model positions are measured up from the view's bottom edge. The positionY animations
        // take the same yUp values as their base.
        part->model.positionY = yUp(part->frame);
    }
    for (int i = 0; i < barCount; ++i) {
        m_left[i].model.positionY = yUp(m_left[i].frame);
        m_right[i].model.positionY = yUp(m_right[i].frame);
    }

    m_networkIconBgView = new HoverableNSView(this);
    m_networkIconBgView->setObjectName(QStringLiteral("networkIconBgView"));
    m_networkIconBgView->setGeometry(kIconBgFrame.toRect());
    m_networkImageView = new NSImageViewLayerBackedClickable(m_networkIconBgView);
    m_networkImageView->setObjectName(QStringLiteral("networkImageView"));
    // Centres the 60-pixel flag in the 116-pixel icon hexagon: the inset is (116 − 60) / 2 = 28.
    const double inset = (kIconBgFrame.width() - kFlagSide) / 2.0;
    m_networkImageView->setGeometry(QRectF(inset, inset, kFlagSide, kFlagSide).toRect());
    // The flag's resting place. moveFlag adds the icon hexagon's current offset to it after each
    // step.
    m_flagRestingPlace = m_networkImageView->pos();

    // Set-up once the parts exist, as after the layout has loaded.
    m_networkImageView->setDelegate(this);
    m_networkIconBgView->setDelegate(this);
    setupNetworkImageView();

    // paintedRect tells the driver the area each layer covers at a given time. moveFlag keeps the
    // child flag view in line with the animated icon frame.
    m_driver.setPaintedRect(
        [this](const layeranim::Layer& layer, double at) { return paintedRect(layer, at); });
    m_driver.setStepped([this](double at) { moveFlag(at); });
    // Runs before setupShadows, so no hexagon shape is listed yet; setupShadows registers the list
    // again.
    registerLayers();
    // Nothing is stepped until the view is on screen.
    m_driver.setPaused(true);
}

// Gives the animated icon frame's offset from its resting frame, rounded to whole pixels.
QPoint MainNetworkView::iconOffset(double at) const {
    // Whole pixels, so the flag, a child view, moves exactly with the hexagon drawn under it.
    const QPointF moved = m_iconBg.presentationFrame(at).topLeft() - m_iconBg.frame.topLeft();
    return QPoint(int(std::lround(moved.x())), int(std::lround(moved.y())));
}

// Gives the area a layer may paint at time at; paintPart and paintAt also use it to skip parts
// outside the area being painted. The icon frame and the icon hexagon both map to the icon frame
// shifted by iconOffset, scaled about its centre by the hexagon's current scale (the frame itself
// uses 1), then widened by kHexagonImageMargin. At rest that is (66, −20, 188, 188). Every other
// layer gets its animated frame plus one pixel on each side.
QRectF MainNetworkView::paintedRect(const layeranim::Layer& layer, double at) const {
    // Matched by address: the layer counts as the hexagon only if it is the first entry of
    // m_iconSublayers.
    const bool iconHexagon = !m_iconSublayers.empty() && &layer == &m_iconSublayers.front();
    if (&layer == &m_iconBg || iconHexagon) {
        const double scale = iconHexagon ? layer.presentation(at).scale : 1.0;
        const QRectF frame = kIconBgFrame.translated(iconOffset(at));
        const QSizeF size = frame.size() * scale;
        const QRectF scaled(frame.center() - QPointF(size.width(), size.height()) / 2.0, size);
        return scaled.adjusted(-kHexagonImageMargin, -kHexagonImageMargin, kHexagonImageMargin,
                               kHexagonImageMargin);
    }
    return layer.presentationFrame(at).adjusted(-1, -1, 1, 1);
}

void MainNetworkView::moveFlag(double at) {
    m_networkImageView->move(m_flagRestingPlace + iconOffset(at));
}

// Rebuilds the driver's whole list each time. It holds addresses into m_iconSublayers, which can
// move when that vector grows, so it must be set again after every shape is added. m_nwBg and the
// background shapes are not listed.
void MainNetworkView::registerLayers() {
    std::vector<const layeranim::Layer*> layers = {&m_iconBg, &m_dot, &m_dots[0], &m_dots[1], &m_dots[2]};
    for (int i = 0; i < barCount; ++i) {
        layers.push_back(&m_left[i]);
        layers.push_back(&m_right[i]);
    }
    for (const HexagonShape& shape : m_iconSublayers) {
        layers.push_back(&shape);
    }
    m_driver.setLayers(std::move(layers));
}

MainNetworkView::~MainNetworkView() = default;

QWidget* MainNetworkView::loadViewFromNib() {
    auto* content = new QWidget;
    // The content lets mouse events through to whatever lies beneath it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    return content;
}

QSize MainNetworkView::sizeHint() const {
    return kViewSize;
}

// Turns a top-down frame into the distance from its bottom to the view's bottom edge. Example: the
// status dot's bottom is at 208 in a view 212 high, which gives 4.
double MainNetworkView::yUp(const QRectF& frame) const {
    return kViewSize.height() - frame.bottom();
}

void MainNetworkView::setupNetworkImageView() {
    m_networkImageView->setBorderWidth(2.0);
    m_networkImageView->setBorderColor(Qt::white);
    // A corner radius of half the width makes the square flag view a circle.
    m_networkImageView->setCornerRadius(m_networkImageView->width() / 2.0);
    m_networkImageView->setMasksToBounds(true);
}

void MainNetworkView::setNetwork(const PDNetworkItemPtr& network) {
    m_network = network;
    // Each call bumps the counter, so only the newest load's callback may set the image.
    const quint64 request = ++m_flagRequest;
    m_networkImageView->show();
    // With no network or no flag, the image is cleared at once. Because the counter was bumped,
    // any load still pending is ignored when it arrives.
    if (!network || !network->flagImage()) {
        m_networkImageView->setImage(QIcon());
        return;
    }
    // At least twice the size: the view may move to a sharper screen after the flag has arrived.
    const double ratio = std::max(devicePixelRatioF(), 2.0);
    // Example: a 60 × 60 view at ratio 2 requests a 120 × 120 pixel flag.
    const QSize pixels = (QSizeF(m_networkImageView->size()) * ratio).toSize();
    FlagImageCache::shared().load(network->flagImage(), pixels, this,
                                  [this, request, ratio](const QImage& flag) {
                                      // A flag that arrives after another network was given is not this
                                      // network's.
                                      if (request != m_flagRequest) {
                                          return;
                                      }
                                      QPixmap pixmap = QPixmap::fromImage(flag);
                                      // With the ratio set, the 120-pixel pixmap draws at 60
                                      // logical pixels.
                                      pixmap.setDevicePixelRatio(ratio);
                                      // A null image from the cache clears the flag.
                                      m_networkImageView->setImage(flag.isNull() ? QIcon() : QIcon(pixmap));
                                      m_networkImageView->show();
                                  });
}

void MainNetworkView::addIconHexagonLayer() {
    HexagonShape shape;
    // The frame is 2 pixels larger than the icon frame, while the path fills the 116 square at the
    // origin. The centre anchor makes scale animations grow the shape in place.
    shape.frame = QRectF(0, 0, kIconBgFrame.width() + 2.0, kIconBgFrame.height() + 2.0);
    shape.path = hexagonPath(QRectF(QPointF(0, 0), kIconBgFrame.size()));
    shape.fillColor = colours().iconHexagonFill;
    shape.anchorPoint = QPointF(0.5, 0.5);
    // Each call appends a shape, but paintAt draws only the first one.
    m_iconSublayers.push_back(std::move(shape));
}

void MainNetworkView::addBackgroundHexagonLayer() {
    HexagonShape shape;
    shape.frame = QRectF(0, 0, kNwBgFrame.width() + 2.0, kNwBgFrame.height() + 2.0);
    shape.path = hexagonPath(QRectF(QPointF(0, 0), kNwBgFrame.size()));
    shape.fillColor = colours().backgroundHexagonFill;
    m_bgSublayers.push_back(std::move(shape));
}

// Null until setupShadows has added a shape.
const HexagonShape* MainNetworkView::iconHexagon() const {
    return m_iconSublayers.empty() ? nullptr : &m_iconSublayers.front();
}

const HexagonShape* MainNetworkView::backgroundHexagon() const {
    return m_bgSublayers.empty() ? nullptr : &m_bgSublayers.front();
}

// Without this call there are no hexagon shapes, so paintAt draws neither hexagon.
void MainNetworkView::setupShadows() {
    // The height offset −2 is drawn 2 pixels lower, because hexagonImage flips its sign.
    m_nwBgShadow = ViewShadow{colours().disconnectedShadow, QSizeF(0, -2), 2.0};
    setIconShadow(ViewShadow{colours().disconnectedShadow, QSizeF(0, 0), 7.0});
    addIconHexagonLayer();
    addBackgroundHexagonLayer();
    // The driver watches the hover on the new shape layer too.
    registerLayers();
}

void MainNetworkView::setIconShadow(const ViewShadow& shadow) {
    m_iconShadow = shadow;
    // Also kept as the look to return to when the hover ends, since hoverChanged overwrites only
    // m_iconShadow.
    m_unhoveredShadow = shadow;
    update();
}

void MainNetworkView::setState(FlagAnimationType state) {
    // Repeating the current state does nothing, so running animations are not restarted;
    // refreshStateDrawing redraws regardless of the state.
    if (state == m_currentState) {
        return;
    }
    m_currentState = state;
    drawState();
}

void MainNetworkView::refreshStateDrawing() {
    drawState();
}

void MainNetworkView::drawState() {
    switch (m_currentState) {
    case FlagAnimationType::connecting:
        drawConnectingState();
        break;
    case FlagAnimationType::connected:
        drawConnectedState();
        break;
    case FlagAnimationType::disconnected:
        drawDisconnectedState();
        break;
    }
    // After any of the three routines, the driver is told that the set of animations has changed.
    animationsChanged();
}

void MainNetworkView::stopAnimations() {
    m_dot.removeAllAnimations();
    for (NetworkViewPart& dot : m_dots) {
        dot.removeAllAnimations();
    }
    // The bars are reached through m_leftViews and m_rightViews. These stay empty until the first
    // connecting draw fills them, and before that the bars carry no animations. The icon hexagon's
    // hover animation is left in place.
    for (NetworkViewPart* bar : m_leftViews) {
        bar->removeAllAnimations();
    }
    for (NetworkViewPart* bar : m_rightViews) {
        bar->removeAllAnimations();
    }
    m_iconBg.removeAllAnimations();
    animationsChanged();
}

void MainNetworkView::recolourIconHexagon(const QColor& colour) {
    if (!m_iconSublayers.empty()) {
        // Has no effect before setupShadows. The cached hexagon image picks up the new fill on the
        // next paint, because the fill is part of its cache key.
        m_iconSublayers.front().fillColor = colour;
    }
}

void MainNetworkView::setDotsColor(const QColor& colour) {
    for (NetworkViewPart& dot : m_dots) {
        dot.bgColor = colour;
    }
}

// Connecting is the only state that animates the status dot, the bars and the icon bounce. Since
// stopAnimations runs first, no animation from an earlier state remains.
void MainNetworkView::drawConnectingState() {
    stopAnimations();
    animateStatusDot();
    setDotsColor(colours().dashedNormal);
    animateDots();
    animateLeftLines();
    animateRightLines();
    recolourIconHexagon(colours().connectedAnimation);
    m_dot.bgColor = colours().dotConnecting;
    m_dotStatusImageName = QStringLiteral("networkViewConnectingIcon");
    animateIconBounce();
    setIconShadow(ViewShadow{colours().connectingShadow, QSizeF(0, 0), 7.0});
}

void MainNetworkView::drawConnectedState() {
    stopAnimations();
    recolourIconHexagon(colours().connectedAnimation);
    m_dot.bgColor = colours().dotConnected;
    m_dotStatusImageName = QStringLiteral("networkViewConnectedIcon");
    setDotsColor(colours().dashedConnected);
    animateDots();
    setIconShadow(ViewShadow{colours().connectedShadow, QSizeF(0, 0), 12.0});
}

// Nothing is animated in this state; only the colours, the status icon and the shadow change.
void MainNetworkView::drawDisconnectedState() {
    stopAnimations();
    recolourIconHexagon(colours().disconnectedAnimation);
    m_dot.bgColor = colours().dotConnecting;
    m_dotStatusImageName = QStringLiteral("networkViewShieldIcon");
    setDotsColor(colours().dashedNormal);
    setIconShadow(ViewShadow{colours().disconnectedShadow, QSizeF(0, 0), 7.0});
}

void MainNetworkView::animateStatusDot() {
    // Scales about the dot's centre without moving it.
    m_dot.anchorPoint = QPointF(0.5, 0.5);
    // Scale goes 1, then 1.15 at the middle key time, then back to 1. The group repeats forever
    // and is kept after it completes.
    Animation pulse = Animation::keyframe(Property::scale, {0.2, 0.4, 0.6}, {1.0, 1.15, 1.0}, 1.25);
    pulse.speed = 0.5;
    pulse.timingFunction = timing::easeInOut();
    Animation group = Animation::group({std::move(pulse)}, 1.25);
    group.repeatCount = Animation::repeatForever;
    group.removedOnCompletion = false;
    m_dot.addAnimation(animationKey, std::move(group));
}

// Each dot rises 5 from its resting positionY over 2 s while it fades. The first dot fades out
// from 1.7 s, and the other two from 1.9 s. The last dot also fades in over its first 0.5 s.
void MainNetworkView::animateDots() {
    auto fade = [](double from, double to, double duration, double begin) {
        Animation animation = Animation::basic(Property::opacity, from, to, duration);
        animation.beginTime = begin;
        return animation;
    };
    // The first fade-out starts at 1.7 and lasts 0.3, so it ends exactly at the group's 2 s mark.
    const Animation firstFadeOut = fade(1.0, 0.0, 0.3, 1.7);
    const Animation secondFadeOut = fade(1.0, 0.0, 0.6, 1.9);
    const Animation fadeIn = fade(0.0, 1.0, 0.5, 0.0);
    auto movement = [this](const NetworkViewPart& dot) {
        const double y = yUp(dot.frame);
        Animation animation = Animation::basic(Property::positionY, y, y + 5.0, 2.0);
        animation.repeatCount = Animation::repeatForever;
        return animation;
    };
    auto group = [](std::vector<Animation> members) {
        Animation animation = Animation::group(std::move(members), 2.0);
        animation.repeatCount = Animation::repeatForever;
        return animation;
    };
    m_dots[0].addAnimation(animationKey, group({movement(m_dots[0]), firstFadeOut}));
    m_dots[1].addAnimation(animationKey, group({movement(m_dots[1]), secondFadeOut}));
    m_dots[2].addAnimation(animationKey, group({movement(m_dots[2]), secondFadeOut, fadeIn}));
}

// Fills the list only once; later calls return at once.
void MainNetworkView::collectLeftViews() {
    if (!m_leftViews.empty()) {
        return;
    }
    for (NetworkViewPart& bar : m_left) {
        m_leftViews.push_back(&bar);
    }
    for (NetworkViewPart* bar : m_leftViews) {
        // A radius of half the height (15 for a 30-high bar) is cut down in paintPart to half the
        // 3-pixel width, 1.5, so both ends of the bar are fully round.
        bar->cornerRadius = bar->frame.height() / 2.0;
    }
}

void MainNetworkView::collectRightViews() {
    if (!m_rightViews.empty()) {
        return;
    }
    for (NetworkViewPart& bar : m_right) {
        m_rightViews.push_back(&bar);
    }
    for (NetworkViewPart* bar : m_rightViews) {
        bar->cornerRadius = bar->frame.height() / 2.0;
    }
}

void MainNetworkView::animateLeftLines() {
    animateLineViews(true);
}

void MainNetworkView::animateRightLines() {
    animateLineViews(false);
}

void MainNetworkView::animateLineViews(bool left) {
    if (left) {
        collectLeftViews();
    } else {
        collectRightViews();
    }
    const std::vector<NetworkViewPart*>& bars = left ? m_leftViews : m_rightViews;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        Animation wave = Animation::keyframe(Property::scale, {0.0, 0.3, 0.6}, {1.0, 1.65, 1.0}, 2.0);
        wave.speed = 2.0;
        // Each bar starts 0.1 later than the one before it. Index 0 sits next to the hexagon on
        // both sides, so the wave runs outward; for example, index 2 starts at 0.2.
        wave.beginTime = double(i) * 0.1;
        Animation group = Animation::group({std::move(wave)}, 2.0);
        group.speed = 1.6;
        group.repeatCount = Animation::repeatForever;
        group.removedOnCompletion = false;
        bars[i]->addAnimation(animationKey, std::move(group));
    }
}

// The icon frame rises 3 over 0.3 s, falls back over the next 0.3 s, then rests for the remaining
// 0.7 s of the 1.3 s group. The first bounce comes after 0.5 s. Through iconOffset, the flag and
// the hexagon follow it together.
void MainNetworkView::animateIconBounce() {
    const double y = yUp(m_iconBg.frame);
    Animation up = Animation::basic(Property::positionY, y, y + 3.0, 0.3);
    Animation down = Animation::basic(Property::positionY, y + 3.0, y, 0.3);
    down.beginTime = 0.3;
    Animation group = Animation::group({std::move(up), std::move(down)}, 1.3);
    group.beginTime = 0.5;
    group.repeatCount = Animation::repeatForever;
    m_iconBg.addAnimation(animationKey, std::move(group));
}

// On hover the target scale is 1 + scaleHexagonDelta; when the hover ends it is 1 −
// scaleHexagonDelta.
void MainNetworkView::animateHexagonHover(double factor) {
    if (m_iconSublayers.empty()) {
        return;
    }
    HexagonShape& hexagon = m_iconSublayers.front();
    // No from-value: the hexagon goes on from where it is shown now. The member lasts as long as its group
    // and holds its end with it, so the hexagon reaches the new size within the tenth of a second.
    const double shown = hexagon.presentation(layeranim::now()).scale;
    Animation grow = Animation::basic(Property::scale, shown, factor, 0.1);
    grow.fillMode = FillMode::forwards;
    Animation group = Animation::group({std::move(grow)}, 0.1);
    group.removedOnCompletion = false;
    group.fillMode = FillMode::forwards;
    hexagon.addAnimation(animationKey, std::move(group));
    animationsChanged();
}

void MainNetworkView::imageViewClicked() {
    if (NSImageViewClickable* delegate = m_delegate.get()) {
        delegate->imageViewClicked();
    }
}

void MainNetworkView::hoverStateChanged(bool isHovered) {
    hoverChanged(isHovered);
}

void MainNetworkView::hoverChanged(bool isHovered) {
    vlog::debug(QStringLiteral("MainNetworkView isHovered: ") +
                (isHovered ? QStringLiteral("true") : QStringLiteral("false")));
    if (isHovered) {
        animateHexagonHover(1.0 + scaleHexagonDelta);
        // The stronger glow (blur 14) appears only while the service reports connected. Otherwise
        // the hover only scales the hexagon.
        if (VeltrixXPC::connectionState() == SDVPNConnectionState::connected) {
            m_iconShadow = ViewShadow{colours().connectedShadow, QSizeF(0, 0), 14.0};
            update();
        }
    } else {
        animateHexagonHover(1.0 - scaleHexagonDelta);
        // Restores whichever look setIconShadow set last.
        m_iconShadow = m_unhoveredShadow;
        update();
    }
}

void MainNetworkView::animationsChanged() {
    m_driver.animationsChanged();
}

bool MainNetworkView::isAnimating() const {
    return m_driver.isTicking();
}

// The driver resumes before the state is redrawn. Since hiding stops all animations, each show
// starts them again from the beginning.
void MainNetworkView::showEvent(QShowEvent* event) {
    XibView::showEvent(event);
    m_driver.setPaused(false);
    refreshStateDrawing();
}

void MainNetworkView::hideEvent(QHideEvent* event) {
    XibView::hideEvent(event);
    stopAnimations();
    m_driver.setPaused(true);
}

// Counts the shadow images already rendered, from 0 to 2.
int MainNetworkView::shadowImageCount() const {
    return int(!m_iconShadowImage.image.isNull()) + int(!m_nwBgShadowImage.image.isNull());
}

// Returns the cache untouched when the shadow look and pixel ratio match and an image exists.
// Otherwise it fills the shape in the shadow colour into an image enlarged on every side by a
// margin, blurs it through a scene with a blur effect, and stores it with its top-left origin.
const MainNetworkView::ShadowImage& MainNetworkView::shadowImage(ShadowImage& cache, const ViewShadow& shadow,
                                                                 const QPainterPath& shape,
                                                                 double devicePixelRatio) const {
    if (cache.shadow == shadow && cache.devicePixelRatio == devicePixelRatio && !cache.image.isNull()) {
        return cache;
    }
    // Rendered once per look and reused for every frame; the previous look's image goes.
    const double margin = std::ceil(shadow.blurRadius * 2.0) + 2.0;
    const QRectF box = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels = (box.size() * devicePixelRatio).toSize();
    QImage silhouette(pixels, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter painter(&silhouette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-box.topLeft());
        painter.fillPath(shape, shadow.color);
    }
    QImage blurred(pixels, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    if (shadow.blurRadius > 0.0) {
        QGraphicsScene scene;
        auto* item = scene.addPixmap(QPixmap::fromImage(silhouette));
        auto* blur = new QGraphicsBlurEffect;
        // Multiplied by the ratio because the image is measured in device pixels.
        blur->setBlurRadius(shadow.blurRadius * devicePixelRatio);
        blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
        item->setGraphicsEffect(blur);
        scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(pixels)));
        QPainter painter(&blurred);
        scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)), scene.sceneRect());
    } else {
        // With no blur, the silhouette is used as it is.
        blurred = silhouette;
    }
    blurred = platform::withoutPaintEngine(blurred);
    blurred.setDevicePixelRatio(devicePixelRatio);
    cache = ShadowImage{shadow, devicePixelRatio, std::move(blurred), box.topLeft()};
    return cache;
}

// The key is shadow, fill, scale and ratio, so each distinct scale shown during the hover
// animation renders a new pixmap.
const MainNetworkView::HexagonImage&
MainNetworkView::hexagonImage(HexagonImage& cache, ShadowImage& shadowCache, const ViewShadow& shadow,
                              const HexagonShape& shape, double scale, double devicePixelRatio) const {
    if (cache.shadow == shadow && cache.fill == shape.fillColor && cache.scale == scale &&
        cache.devicePixelRatio == devicePixelRatio && !cache.pixmap.isNull()) {
        return cache;
    }
    const QRectF bounds = shape.path.boundingRect();
    const QPointF centre = bounds.center();
    // Example: the icon shadow (blur 7, no offset) gives ceil(14) + 6 = 20. The background shadow
    // (blur 2, offset height −2) gives ceil(4 + 2) + 6 = 12.
    const double margin = std::ceil(shadow.blurRadius * 2.0 + std::abs(shadow.offset.height()) +
                                    std::abs(shadow.offset.width())) +
                          6.0;
    QRectF box(centre - QPointF(bounds.width() * scale / 2.0, bounds.height() * scale / 2.0),
               bounds.size() * scale);
    box = box.adjusted(-margin, -margin, margin, margin);
    // Whole device pixels, so the copy lands on the grid.
    box =
        QRectF(QPointF(std::floor(box.x() * devicePixelRatio), std::floor(box.y() * devicePixelRatio)) /
                   devicePixelRatio,
               QSizeF(std::ceil(box.width() * devicePixelRatio), std::ceil(box.height() * devicePixelRatio)) /
                   devicePixelRatio);
    QImage image((box.size() * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-box.topLeft());
        // Scales about the hexagon's centre, so the shadow and fill grow in place.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        if (shadow.color.isValid()) {
            const ShadowImage& blurred = shadowImage(shadowCache, shadow, shape.path, devicePixelRatio);
            // The height offset is negated, so a positive height moves the shadow up and −2 moves
            // it 2 pixels down.
            painter.drawImage(blurred.origin + QPointF(shadow.offset.width(), -shadow.offset.height()),
                              blurred.image);
        }
        painter.fillPath(shape.path, shape.fillColor);
    }
    image = platform::withoutPaintEngine(image);
    image.setDevicePixelRatio(devicePixelRatio);
    cache = HexagonImage{
        shadow,       shape.fillColor, scale, devicePixelRatio, QPixmap::fromImage(std::move(image)),
        box.topLeft()};
    return cache;
}

void MainNetworkView::paintPart(QPainter& painter, const NetworkViewPart& part, double at,
                                const QRectF& area) const {
    // Skips parts with no valid colour, parts outside the area, and, below, parts that are fully
    // transparent.
    if (!part.bgColor.isValid() || !paintedRect(part, at).intersects(area)) {
        return;
    }
    const layeranim::Values values = part.presentation(at);
    if (values.opacity <= 0.0) {
        return;
    }
    const QRectF frame = part.presentationFrame(at);
    const double radius =
        std::min(part.cornerRadius * values.scale, std::min(frame.width(), frame.height()) / 2.0);
    painter.setOpacity(values.opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(part.bgColor);
    if (radius > 0.0) {
        painter.drawRoundedRect(frame, radius, radius);
    } else {
        painter.drawRect(frame);
    }
    // Resets opacity so that later drawing is not faded.
    painter.setOpacity(1.0);
}

// Draw order sets the stacking: bars first, then the background hexagon, the icon hexagon, the
// dashed dots, and the status dot with its icon on top.
void MainNetworkView::paintAt(QPainter& painter, double at, const QRectF& area) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    for (int i = 0; i < barCount; ++i) {
        paintPart(painter, m_left[i], at, area);
        paintPart(painter, m_right[i], at, area);
    }

    // Hexagons move by whole pixels, so their pixmaps are copied, not resampled.
    if (const HexagonShape* background = backgroundHexagon()) {
        const HexagonImage& image =
            hexagonImage(m_nwBgImage, m_nwBgShadowImage, m_nwBgShadow, *background, 1.0, ratio);
        // The background hexagon is never animated, so it is drawn at its resting frame.
        const QPointF place = m_nwBg.frame.topLeft() + image.origin;
        if (QRectF(place, image.pixmap.deviceIndependentSize()).intersects(area)) {
            painter.drawPixmap(place, image.pixmap);
        }
    }
    if (const HexagonShape* icon = iconHexagon(); icon && paintedRect(*icon, at).intersects(area)) {
        const HexagonImage& image = hexagonImage(m_iconImage, m_iconShadowImage, m_iconShadow, *icon,
                                                 icon->presentation(at).scale, ratio);
        painter.drawPixmap(m_iconBg.frame.topLeft() + iconOffset(at) + image.origin, image.pixmap);
    }

    for (const NetworkViewPart& dot : m_dots) {
        paintPart(painter, dot, at, area);
    }

    if (m_dot.bgColor.isValid() && paintedRect(m_dot, at).intersects(area)) {
        const QRectF frame = m_dot.presentationFrame(at);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot.bgColor);
        painter.drawEllipse(frame);
        if (!m_dotStatusImageName.isEmpty()) {
            // Rendered once per icon and ratio; the pulse only scales the pixmap.
            if (m_statusPixmapName != m_dotStatusImageName || m_statusPixmap.devicePixelRatio() != ratio) {
                m_statusPixmap = platform::Bundle::main()
                                     .image(m_dotStatusImageName)
                                     .pixmap(QSize(int(kStatusIconSide), int(kStatusIconSide)), ratio);
                m_statusPixmapName = m_dotStatusImageName;
            }
            // The icon scales with the pulse. Example: at scale 1.15 the dot is 29.9 wide, so the
            // icon side is 14 × 29.9 / 26 ≈ 16.1.
            const double side = kStatusIconSide * frame.width() / kStatusDotFrame.width();
            const QRectF icon(frame.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
            painter.drawPixmap(icon, m_statusPixmap, QRectF(m_statusPixmap.rect()));
        }
    }
}

void MainNetworkView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // At the time of the last step, where the flag was moved to.
    paintAt(painter, m_driver.frameTime(), event->rect());
}

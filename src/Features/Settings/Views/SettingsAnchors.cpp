#include "Features/Settings/Views/SettingsAnchors.h"

#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace Vorazar {

namespace {

constexpr char anchorProperty[] = "vorazarSettingsAnchor";

// Room between an anchor and its highlight's edge: the text of a row starts at the row's own
// edge, and a border drawn there would run through its first letter.
constexpr int highlightOutsetX = 8;
constexpr int highlightOutsetY = 6;

// One layer of the highlight, a child of the nearest ancestor of the anchor with room for the
// frame around it: the fill goes under the anchor (under the ancestor's child that holds it), the
// border over it. Neither takes part in the layout nor receives the pointer; both follow the
// anchor and go with it.
class SettingsAnchorHighlight : public QWidget {
public:
    enum class Layer { fill, border };

    SettingsAnchorHighlight(QWidget &anchor, Layer layer)
        : QWidget(anchor.parentWidget() ? anchor.parentWidget() : &anchor)
        , m_anchor(&anchor)
        , m_layer(layer)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(layer == Layer::fill ? QStringLiteral("settingsAnchorFill")
                                           : QStringLiteral("settingsAnchorBorder"));
        // The anchor and every widget above it: any of them moving or resizing moves the frame.
        for (QWidget *widget = &anchor; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
            widget->installEventFilter(this);
        QObject::connect(&anchor, &QObject::destroyed, this, &QObject::deleteLater);
        hide();
    }

    void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        follow();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ChildAdded:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = SettingsColors::accent(palette());
        if (m_layer == Layer::fill) {
            painter.fillPath(ContinuousCornerPath::roundedRect(rect(), 8), SettingsColors::withOpacity(accent, 0.08));
        } else {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(ContinuousCornerPath::roundedBorder(rect(), 8, 2));
        }
    }

private:
    // The anchor's frame grown by the outset, in `host`'s coordinates.
    QRect framed(const QWidget &host) const
    {
        return QRect(m_anchor->mapTo(&host, QPoint(0, 0)), m_anchor->size())
            .adjusted(-highlightOutsetX, -highlightOutsetY, highlightOutsetX, highlightOutsetY);
    }

    // The nearest ancestor that holds the whole frame, else the window's content.
    QWidget *host() const
    {
        QWidget *host = m_anchor->parentWidget();
        if (!host)
            return m_anchor;
        while (!host->rect().contains(framed(*host)) && !host->isWindow() && host->parentWidget())
            host = host->parentWidget();
        return host;
    }

    // Places and stacks the layer by the anchor, and shows it while the anchor is highlighted
    // and shown.
    void follow()
    {
        if (!m_anchor || m_following)
            return;
        // Off, it stays hidden whatever its ancestors do: it is placed again when turned on.
        if (!m_highlighted) {
            hide();
            return;
        }
        m_following = true; // reparenting and restacking report to the filter again
        QWidget *const target = host();
        if (target != parentWidget())
            setParent(target);
        if (target == m_anchor) {
            setGeometry(target->rect());
            if (m_layer == Layer::fill)
                lower();
        } else {
            setGeometry(framed(*target).intersected(target->rect()));
            QWidget *holder = m_anchor;
            while (holder->parentWidget() != target)
                holder = holder->parentWidget();
            if (m_layer == Layer::fill)
                stackUnder(holder);
        }
        if (m_layer == Layer::border)
            raise();
        setVisible(m_highlighted && (target == m_anchor ? !m_anchor->isHidden() : m_anchor->isVisibleTo(target)));
        update();
        m_following = false;
    }

    QPointer<QWidget> m_anchor;
    Layer m_layer;
    bool m_highlighted = false;
    bool m_following = false;
};

// The anchor's two layers, kept by the anchor from its first highlight on.
class SettingsAnchorLayers : public QObject {
public:
    explicit SettingsAnchorLayers(QWidget &anchor)
        : QObject(&anchor)
        , fill(new SettingsAnchorHighlight(anchor, SettingsAnchorHighlight::Layer::fill))
        , border(new SettingsAnchorHighlight(anchor, SettingsAnchorHighlight::Layer::border))
    {
        setObjectName(QStringLiteral("settingsAnchorLayers"));
    }

    QPointer<SettingsAnchorHighlight> fill;
    QPointer<SettingsAnchorHighlight> border;
};

void setHighlighted(QWidget &anchor, bool highlighted)
{
    auto *layers = dynamic_cast<SettingsAnchorLayers *>(
        anchor.findChild<QObject *>(QStringLiteral("settingsAnchorLayers"), Qt::FindDirectChildrenOnly));
    if (!layers && !highlighted)
        return;
    if (!layers)
        layers = new SettingsAnchorLayers(anchor);
    for (SettingsAnchorHighlight *layer : {layers->fill.data(), layers->border.data()}) {
        if (layer)
            layer->setHighlighted(highlighted);
    }
}

} // namespace

void settingsAnchor(QWidget &view, const QString &title) { view.setProperty(anchorProperty, title); }

void optionalSettingsAnchor(QWidget &view, const std::optional<QString> &title)
{
    if (title)
        settingsAnchor(view, *title);
}

std::optional<QString> settingsAnchorTitle(const QWidget &view)
{
    const QVariant title = view.property(anchorProperty);
    if (!title.isValid())
        return std::nullopt;
    return title.toString();
}

SettingsAnchorRegistry::SettingsAnchorRegistry(QWidget &root)
    : QObject(&root)
    , m_root(&root)
{
}

QWidget *SettingsAnchorRegistry::anchor(const QString &title) const
{
    if (!m_root)
        return nullptr;
    if (settingsAnchorTitle(*m_root) == title)
        return m_root;
    for (QWidget *child : m_root->findChildren<QWidget *>()) {
        if (settingsAnchorTitle(*child) == title)
            return child;
    }
    return nullptr;
}

void SettingsAnchorRegistry::setTarget(std::optional<QString> target)
{
    m_target = std::move(target);
    if (!m_root)
        return;
    QList<QWidget *> views = m_root->findChildren<QWidget *>();
    views.prepend(m_root);
    for (QWidget *view : views) {
        if (const std::optional<QString> title = settingsAnchorTitle(*view))
            setHighlighted(*view, m_target && *title == *m_target);
    }
}

} // namespace Vorazar

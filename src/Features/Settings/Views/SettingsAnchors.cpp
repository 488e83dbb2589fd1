#include "Features/Settings/Views/SettingsAnchors.h"

#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace Vorazar {

namespace {

constexpr char anchorProperty[] = "vorazarSettingsAnchor";

// One layer of the highlight: the fill goes under the anchor's children, the border over them.
// Neither takes part in the layout nor receives the pointer.
class SettingsAnchorHighlight : public QWidget {
public:
    enum class Layer { fill, border };

    SettingsAnchorHighlight(QWidget &anchor, Layer layer)
        : QWidget(&anchor)
        , m_layer(layer)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(layer == Layer::fill ? QStringLiteral("settingsAnchorFill")
                                           : QStringLiteral("settingsAnchorBorder"));
        anchor.installEventFilter(this);
        setGeometry(anchor.rect());
        if (layer == Layer::fill)
            lower();
        else
            raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            if (m_layer == Layer::border)
                raise();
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
    Layer m_layer;
};

QList<QWidget *> highlightLayers(QWidget &anchor)
{
    QList<QWidget *> layers;
    for (QWidget *child : anchor.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("settingsAnchorFill")
            || child->objectName() == QLatin1String("settingsAnchorBorder"))
            layers.append(child);
    }
    return layers;
}

void setHighlighted(QWidget &anchor, bool highlighted)
{
    QList<QWidget *> layers = highlightLayers(anchor);
    if (layers.isEmpty() && !highlighted)
        return;
    if (layers.isEmpty()) {
        layers.append(new SettingsAnchorHighlight(anchor, SettingsAnchorHighlight::Layer::fill));
        layers.append(new SettingsAnchorHighlight(anchor, SettingsAnchorHighlight::Layer::border));
    }
    for (QWidget *layer : layers)
        layer->setVisible(highlighted);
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

/*
 * Works out the Tab order from where the controls sit now and moves the keyboard focus along it.
 * Both focus methods call controls() afresh, so a control shown, hidden, moved or disabled since
 * the last key is taken into account and no list has to be kept up to date.
 */
#include "gui/widgets/LayoutFocusOrder.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

// Tops closer than this sit on one row.
constexpr int kRowTolerance = 8;

bool takesTab(const QWidget& widget) {
    // Only the policy comes from the proxy; visibility and the enabled state are the control's
    // own.
    const QWidget* proxy = widget.focusProxy() ? widget.focusProxy() : &widget;
    return widget.isVisible() && widget.isEnabled() && (proxy->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

std::vector<QWidget*> LayoutFocusOrder::controls() const {
    std::vector<QWidget*> found;
    for (QWidget* child : m_window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && takesTab(*child))
            found.push_back(child);
    }
    const auto inCaption = [this](const QWidget* w) { return w->y() < m_captionBottom; };
    std::stable_sort(found.begin(), found.end(), [&](const QWidget* a, const QWidget* b) {
        // The caption band goes last here, so the row pass below meets it as one closing stretch.
        if (inCaption(a) != inCaption(b))
            return !inCaption(a);
        return a->y() < b->y();
    });
    // Rows: each begins with the highest control left; the ones whose tops are near it join it.
    for (auto row = found.begin(); row != found.end();) {
        // Nearness is measured from the row's first top, not from neighbour to neighbour: tops
        // 100, 106 and 109 give the rows {100, 106} and {109}.
        const int top = (*row)->y();
        const bool caption = inCaption(*row);
        auto end = std::find_if(row, found.end(), [&](const QWidget* w) {
            return inCaption(w) != caption || w->y() - top > kRowTolerance;
        });
        std::stable_sort(row, end, [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        row = end;
    }
    return found;
}

bool LayoutFocusOrder::moveFocus(bool next) const {
    const std::vector<QWidget*> order = controls();
    if (order.empty())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const auto held = std::find_if(order.begin(), order.end(), [focus](const QWidget* w) {
        // The focus may sit in a child of a control, which then counts as the holder.
        return focus && (w == focus || w->isAncestorOf(focus));
    });
    const size_t count = order.size();
    size_t index = next ? 0 : count - 1;
    if (held != order.end()) {
        const size_t at = size_t(held - order.begin());
        // Adding count before subtracting keeps the unsigned index from wrapping below zero: with
        // 4 controls, back from 0 gives 3.
        index = next ? (at + 1) % count : (at + count - 1) % count;
    }
    order[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool LayoutFocusOrder::focusFirst() const {
    const std::vector<QWidget*> order = controls();
    if (order.empty())
        return false;
    order.front()->setFocus(Qt::TabFocusReason);
    return true;
}

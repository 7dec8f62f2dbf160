/*
 * Passes the base delegate a copy of the style option without the focus flag.
 */
#include "NoFocusDelegate.h"

void NoFocusDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem itemOption(option);
    // XOR toggles the flag, so it clears it only because this test found it set.
    if (itemOption.state & QStyle::State_HasFocus)
        itemOption.state = itemOption.state ^ QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, itemOption, index);
}

/*
 * Walks a widget tree and reports the texts whose glyphs are cut off. For each visible widget,
 * Measure::widget() picks a method by class; that method rebuilds the style option the widget
 * paints with, asks the style for the text's room and lays the text out with textBox() or
 * richTextBox(). Measure::check() then places the box in the room and tests the glyph pixels
 * against the room, the widget and its ancestors up to the root. Misfits collect in
 * Measure::found, which clippedTexts() returns. Geometry is read as it stands, so the widgets must
 * have their final size and layout before the call.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Qt's own helper widgets (a spin box's line edit, a tab widget's bar) are
// reported under the widget they belong to.
QString nameOf(const QWidget *w)
{
    // Climbs to the nearest ancestor with a name of its own. The line edit inside a spin box named
    // "speed" comes out as "speed/QLineEdit"; with no named ancestor only the class name is left.
    const QWidget *named = w;
    while (named && (named->objectName().isEmpty() || named->objectName().startsWith(QLatin1String("qt_"))))
        named = named->parentWidget();
    if (named == w)
        return w->objectName();
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return named ? named->objectName() + QLatin1Char('/') + cls : cls;
}

// The text as a button, check box, group or tab draws it: "&x" underlines
// x and "&&" stands for one ampersand.
QString withoutMnemonic(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        // Skips the ampersand and takes the character after it, so "Save && &Exit" gives "Save &
        // Exit". A lone ampersand at the very end has nothing to mark and is kept.
        if (s.at(i) == QLatin1Char('&') && i + 1 < s.size())
            ++i;
        out.append(s.at(i));
    }
    return out;
}

// Paints with `draw` (black on transparent, the box's top left at the
// origin) and keeps the pixels it covers at least half: a glyph's edge that
// only tints a pixel beyond a border is not missed when that pixel is cut.
QVector<QPoint> inkPixels(const QSize &box, const std::function<void(QPainter *)> &draw)
{
    // Glyphs can reach outside their box, so a border is added to catch that ink. A 40 x 16 box
    // gets a pad of 16 and an image of 72 x 48; image pixel (16,16) is reported as (0,0), and ink
    // left of or above the box has negative coordinates. The minimum of 8 keeps the image valid
    // for an empty box.
    const int pad = qMax(8, box.height());
    QImage image(box + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.translate(pad, pad);
        draw(&painter);
    }
    QVector<QPoint> pixels;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= 128)
                pixels.append(QPoint(x - pad, y - pad));
    }
    return pixels;
}

QRect boundsOf(const QVector<QPoint> &pixels)
{
    // Uniting with a null rect gives the other rect, so the first pixel starts the bounds. Without
    // pixels the result stays null, which check() relies on for texts that have no ink.
    QRect r;
    for (const QPoint &p : pixels)
        r |= QRect(p, QSize(1, 1));
    return r;
}

} // namespace

TextBox textBox(const QString &text, const QFont &font, QWidget *device, int lineWidth)
{
    // one layout per paragraph, stacked, each line as tall as its fonts
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    TextBox box;
    int top = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
        QTextOption option;
        option.setWrapMode(lineWidth < 0 ? QTextOption::NoWrap : QTextOption::WordWrap);
        layout->setTextOption(option);
        layout->beginLayout();
        int y = top;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Without wrapping the width only has to be larger than any real text; the box takes
            // its width from naturalTextWidth(), not from this.
            line.setLineWidth(lineWidth < 0 ? 1e7 : lineWidth);
            // y goes on from the paragraphs above, so each line already has its place in the whole
            // text and every layout can later be drawn at the origin.
            line.setPosition(QPointF(0, y));
            box.box.setWidth(qMax(box.box.width(), qRound(line.naturalTextWidth())));
            y += qRound(line.ascent()) + qRound(line.descent());
        }
        layout->endLayout();
        // A paragraph takes at least one font height, even when it is empty. With an ascent of
        // 12.4 and a descent of 3.3 a line adds 12 + 3 = 15, but a font height of 16 moves top by
        // 16.
        top = qMax(y, top + QFontMetrics(font, device).height());
        layouts.push_back(std::move(layout));
    }
    box.box.setHeight(top);
    // The box must be complete by now, because inkPixels() sizes its image from it. The layouts
    // were kept alive for this drawing.
    box.pixels = inkPixels(box.box, [&](QPainter *p) {
        for (const auto &layout : layouts)
            layout->draw(p, QPointF(0, 0));
    });
    box.ink = boundsOf(box.pixels);
    return box;
}

TextBox richTextBox(const QString &html, const QFont &font, int lineWidth)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    // The document's default margin would widen the box on all sides and shift the ink.
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    // A negative width means no wrapping. The box below uses idealWidth(), the width the text
    // really takes, so a short text in a wide label still gets a narrow box that can be aligned.
    doc.setTextWidth(lineWidth);
    TextBox box;
    box.box = QSize(qRound(doc.idealWidth()), qRound(doc.size().height()));
    box.pixels = inkPixels(box.box, [&](QPainter *p) { doc.drawContents(p); });
    box.ink = boundsOf(box.pixels);
    return box;
}

namespace {

// Made once per clippedTexts() call. The methods named after widgets each work out the text, its
// box and its room, and leave the verdict to check(). They report the text as the widget holds it,
// ampersands included, but measure it as drawn.
class Measure
{
public:
    explicit Measure(QWidget *root)
        : m_root(root)
    {
    }

    QList<ClippedText> found;

    // How a widget keeps a text to its room.
    enum class Clip {
        // Qt's text drawing: cut at the room only when the text's box does
        // not fit in it, else only at the widget's edges
        WhenTooBig,
        // always cut at the room (a rich-text label)
        Always,
        // a box wider than the room is elided or scrolled (item views, line
        // edits), and the text is cut at the room
        Elides,
    };

    // Places the text's box in `room` by `alignment` (w's coordinates). The
    // text fits when all of its ink shows: nothing of it is cut by the room
    // (as `clip` says), by w's edges or by the edges of an ancestor up to the
    // root; an eliding widget must also have the room for the whole box.
    // `area`, when given, cuts the text always (a header section's rect).
    void check(QWidget *w, const QString &part, const QString &text, TextBox box, const QRect &room,
               Qt::Alignment alignment, Clip clip = Clip::WhenTooBig, const QRect &area = QRect())
    {
        // A 60 x 14 box centred in a 100 x 20 room at the origin lands at (20,3). A box 120 wide
        // lands at x = -10 and sticks out on both sides, so boxFits is false and the room then
        // cuts the text.
        const QRect drawn = QStyle::alignedRect(w->layoutDirection(), alignment, box.box, room);
        const QRect ink = box.ink.translated(drawn.topLeft());
        const bool boxFits = room.contains(drawn);
        const auto fits = [&](const QRect &visible) {
            // Elided or scrolled text fails by its box width alone, because the widget changes
            // what it draws even if the ink would just fit.
            if (clip == Clip::Elides && drawn.width() > room.width())
                return false;
            // contains() is false for a null rect, so a text without ink, such as one of spaces,
            // goes on to the loop and passes it with no pixel to test.
            if (visible.contains(ink))
                return true;
            for (const QPoint &p : box.pixels)
                if (!visible.contains(p + drawn.topLeft()))
                    return false;
            return true;
        };
        QRect visible = area.isNull() ? w->rect() : w->rect() & area;
        if (clip != Clip::WhenTooBig || !boxFits)
            visible &= room;
        // Stands for whoever cuts the text first: w itself until the first test passes, then null
        // unless an ancestor is found below.
        QWidget *cutBy = w;
        if (fits(visible)) {
            cutBy = nullptr;
            for (QWidget *a = w; a != m_root && a->parentWidget(); a = a->parentWidget()) {
                QWidget *parent = a->parentWidget();
                // The parent's area in w's coordinates. With w at (10,5) in a parent of 100 x 40
                // this is (-10,-5) with that size, so ink beyond x = 89 is cut. visible only
                // shrinks on the way up, so the first failing parent is the one to name; the root
                // is the last one tested.
                visible &= QRect(w->mapFrom(parent, QPoint(0, 0)), parent->size());
                if (!fits(visible)) {
                    cutBy = parent;
                    break;
                }
            }
        }
        if (!cutBy)
            return;
        found.append({nameOf(w), part, text, ink.isEmpty() ? drawn : ink, visible, nameOf(cutBy)});
    }

    void label(QLabel *l)
    {
        // A label showing a pixmap or a movie draws no text.
        if (l->text().isEmpty() || !l->pixmap(Qt::ReturnByValue).isNull() || l->movie())
            return;
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        // The result is marked as absolute, so alignedRect() in check() does not mirror it a
        // second time in a right-to-left layout.
        const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        int indent = l->indent();
        // A negative indent means automatic, which QLabel applies only when it has a frame: half
        // the width of an x less the margin. With an x 8 pixels wide and a margin of 1 that is 4 -
        // 1 = 3. The indent applies only at edges the text is aligned to, so centred text keeps
        // the full room.
        if (indent < 0 && l->frameWidth())
            indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
        if (indent > 0) {
            if (align & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            if (align & Qt::AlignRight)
                room.setRight(room.right() - indent);
            if (align & Qt::AlignTop)
                room.setTop(room.top() + indent);
            if (align & Qt::AlignBottom)
                room.setBottom(room.bottom() - indent);
        }
        const bool rich = l->textFormat() == Qt::RichText
                          || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        // Wrapping uses the room left after margin and indent, so this has to follow the
        // adjustments above.
        const int lineWidth = l->wordWrap() ? room.width() : -1;
        const TextBox box = rich ? richTextBox(l->text(), l->font(), lineWidth)
                                 : textBox(l->text(), l->font(), l, lineWidth);
        check(l, QStringLiteral("text"), l->text(), box, room, align, rich ? Clip::Always : Clip::WhenTooBig);
    }

    // The style option a button paints itself with, as far as the room for
    // its text depends on it.
    static QStyleOptionButton buttonOption(QAbstractButton *b)
    {
        // The widgets' own initStyleOption() is protected, so the options are rebuilt by hand here
        // and in the methods below. A field that a style uses for the text's room has to be set,
        // or the measured room differs from the painted one.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        if (b->isDown())
            opt.state |= QStyle::State_Sunken;
        opt.state |= b->isChecked() ? QStyle::State_On : QStyle::State_Off;
        return opt;
    }

    void pushButton(QPushButton *b)
    {
        const QString text = withoutMnemonic(b->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton opt = buttonOption(b);
        if (b->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        else if (!b->isDown())
            opt.state |= QStyle::State_Raised;
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        TextBox box = textBox(text, b->font(), b);
        if (!b->icon().isNull()) {
            // the icon stands left of the text, four pixels apart
            const int iconRoom = b->iconSize().width() + 4;
            // Icon and text are centred as one unit. With a 16 pixel icon a text 50 wide makes a
            // box 70 wide; in a room of 100 it starts at 15 and the glyphs at 35. The ink and the
            // pixels must move together, and the icon itself is not counted as ink.
            box.box.rwidth() += iconRoom;
            box.ink.translate(iconRoom, 0);
            for (QPoint &p : box.pixels)
                p.rx() += iconRoom;
        }
        check(b, QStringLiteral("text"), b->text(), box, room, Qt::AlignCenter);
    }

    // Serves check boxes and radio buttons; contents selects the style's area beside the matching
    // indicator.
    void checkBox(QAbstractButton *b, QStyle::SubElement contents)
    {
        const QString text = withoutMnemonic(b->text());
        if (text.isEmpty())
            return;
        const QStyleOptionButton opt = buttonOption(b);
        const QRect room = b->style()->subElementRect(contents, &opt, b);
        check(b, QStringLiteral("text"), b->text(), textBox(text, b->font(), b), room,
              Qt::AlignLeft | Qt::AlignVCenter);
    }

    void groupBox(QGroupBox *g)
    {
        const QString text = withoutMnemonic(g->title());
        if (text.isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = Qt::Alignment(g->alignment());
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        if (g->isCheckable()) {
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            opt.state |= g->isChecked() ? QStyle::State_On : QStyle::State_Off;
        }
        // The style has already placed the label by opt.textAlignment, so the text is simply
        // centred in that rect.
        const QRect room = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        check(g, QStringLiteral("title"), g->title(), textBox(text, g->font(), g), room, Qt::AlignCenter);
    }

    void tabBar(QTabBar *bar)
    {
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = withoutMnemonic(bar->tabText(i));
            if (text.isEmpty() || !bar->isTabVisible(i))
                continue;
            QStyleOptionTab opt;
            opt.initFrom(bar);
            // initFrom() sets rect to the whole bar, so the tab's own rect must be put in
            // afterwards.
            opt.rect = bar->tabRect(i);
            opt.text = bar->tabText(i);
            opt.shape = bar->shape();
            opt.icon = bar->tabIcon(i);
            opt.iconSize = bar->iconSize();
            opt.documentMode = bar->documentMode();
            if (i == bar->currentIndex())
                opt.state |= QStyle::State_Selected;
            if (bar->count() == 1)
                opt.position = QStyleOptionTab::OnlyOneTab;
            else if (i == 0)
                opt.position = QStyleOptionTab::Beginning;
            else if (i == bar->count() - 1)
                opt.position = QStyleOptionTab::End;
            else
                opt.position = QStyleOptionTab::Middle;
            // Limited to the tab, so that a label rect reaching into a neighbouring tab gives no
            // extra room.
            const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar) & opt.rect;
            check(bar, QStringLiteral("tab %1").arg(i), bar->tabText(i), textBox(text, bar->font(), bar),
                         room, Qt::AlignCenter);
        }
    }

    void header(QHeaderView *h)
    {
        QAbstractItemModel *model = h->model();
        if (!model)
            return;
        for (int v = 0; v < h->count(); ++v) {
            // Sections are walked in visual order, but the model and the reported "header N" use
            // the logical index, which stays the same when the user moves a section.
            const int i = h->logicalIndex(v);
            if (h->isSectionHidden(i))
                continue;
            const QString text = model->headerData(i, h->orientation(), Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionHeader opt;
            opt.initFrom(h);
            // Positions are relative to the viewport, which is why check() gets the viewport and
            // not the header as its widget.
            const int pos = h->sectionViewportPosition(i);
            opt.rect = h->orientation() == Qt::Horizontal ? QRect(pos, 0, h->sectionSize(i), h->height())
                                                          : QRect(0, pos, h->width(), h->sectionSize(i));
            opt.section = i;
            opt.orientation = h->orientation();
            opt.text = text;
            const QVariant align = model->headerData(i, h->orientation(), Qt::TextAlignmentRole);
            opt.textAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : h->defaultAlignment();
            opt.iconAlignment = Qt::AlignVCenter;
            // A margin on each side, plus the sort arrow when it stands beside the text. With a
            // header margin of 4 and an arrow of 10 that is 18, so a label of 100 leaves 82 for
            // eliding.
            int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i) {
                opt.sortIndicator = h->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                   : QStyleOptionHeader::SortUp;
                if (h->style()->styleHint(QStyle::SH_Header_ArrowAlignment, nullptr, h) & Qt::AlignVCenter)
                    margin += h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
            }
            const QVariant fontData = model->headerData(i, h->orientation(), Qt::FontRole);
            // resolve() fills in from the header's font whatever the model's font leaves unset.
            const QFont font = fontData.isValid() ? qvariant_cast<QFont>(fontData).resolve(h->font()) : h->font();
            QRect room = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
            Clip clip = Clip::WhenTooBig;
            if (h->textElideMode() != Qt::ElideNone) {
                // the view elides the text to the label's room less its margins
                room.setWidth(room.width() - margin);
                clip = Clip::Elides;
            }
            // opt.rect is passed as the area, so a text that runs into the next section counts as
            // cut even where the viewport goes on.
            check(h->viewport(), QStringLiteral("header %1").arg(i), text, textBox(text, font, h), room,
                  opt.textAlignment, clip, opt.rect);
        }
    }

    void table(QTableWidget *t)
    {
        QWidget *vp = t->viewport();
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                QTableWidgetItem *item = t->item(r, c);
                if (!item || item->text().isEmpty() || t->isRowHidden(r) || t->isColumnHidden(c))
                    continue;
                QStyleOptionViewItem opt;
                opt.initFrom(vp);
                opt.widget = t;
                // In viewport coordinates, matching the vp given to check(). The viewport's edges
                // cut too, so a cell scrolled out of view is reported.
                opt.rect = t->visualItemRect(item);
                const QVariant f = item->data(Qt::FontRole);
                opt.font = f.isValid() ? qvariant_cast<QFont>(f).resolve(t->font()) : t->font();
                opt.fontMetrics = QFontMetrics(opt.font);
                opt.text = item->text();
                opt.features |= QStyleOptionViewItem::HasDisplay;
                const QVariant checkState = item->data(Qt::CheckStateRole);
                // A check mark or an icon takes space from the text, so the features must be set
                // before the style is asked for the text's rect.
                if (checkState.isValid()) {
                    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
                    opt.checkState = Qt::CheckState(checkState.toInt());
                }
                if (!item->icon().isNull()) {
                    opt.features |= QStyleOptionViewItem::HasDecoration;
                    opt.icon = item->icon();
                    opt.decorationSize = t->iconSize().isValid() ? t->iconSize() : QSize(16, 16);
                }
                const QVariant a = item->data(Qt::TextAlignmentRole);
                opt.displayAlignment = a.isValid() ? Qt::Alignment(a.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
                // The margin item views keep beside the text. With a focus margin of 2 it is 3 on
                // each side, leaving 74 of 80 pixels.
                const int textMargin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
                const QRect room = t->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, t)
                                       .adjusted(textMargin, 0, -textMargin, 0);
                check(vp, QStringLiteral("cell %1,%2").arg(r).arg(c), item->text(),
                             textBox(item->text(), opt.font, t), room, opt.displayAlignment, Clip::Elides);
            }
        }
    }

    void lineEdit(QLineEdit *e)
    {
        // An empty edit shows its placeholder, so that is measured instead; displayText() gives
        // the characters really drawn, such as the dots of a password field.
        const QString text = e->text().isEmpty() ? e->placeholderText() : e->displayText();
        if (text.isEmpty())
            return;
        QStyleOptionFrame panel;
        panel.initFrom(e);
        panel.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, e) : 0;
        panel.midLineWidth = 0;
        panel.state |= QStyle::State_Sunken;
        QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &panel, e);
        r = r.marginsRemoved(e->textMargins());
        // the edit keeps two pixels free at each side of the text
        const QRect room = r.adjusted(2, 0, -2, 0);
        check(e, QStringLiteral("text"), text, textBox(text, e->font(), e), room,
              QStyle::visualAlignment(e->layoutDirection(), e->alignment()), Clip::Elides);
    }

    void comboBox(QComboBox *c)
    {
        // An editable combo box shows its text in a child line edit, which the walk visits as a
        // widget of its own.
        if (c->isEditable() || c->currentText().isEmpty())
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        opt.frame = c->hasFrame();
        opt.currentText = c->currentText();
        opt.iconSize = c->iconSize();
        opt.subControls = QStyle::SC_All;
        const QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
                               .adjusted(1, 0, -1, 0);
        check(c, QStringLiteral("text"), c->currentText(), textBox(c->currentText(), c->font(), c), room,
                     Qt::AlignLeft | Qt::AlignVCenter);
    }

    void progressBar(QProgressBar *p)
    {
        // This is the text for the present value: by default a bar at 5 of 100 is measured with
        // "5%", not with the wider "100%".
        const QString text = p->text();
        if (!p->isTextVisible() || text.isEmpty())
            return;
        QStyleOptionProgressBar opt;
        opt.initFrom(p);
        opt.minimum = p->minimum();
        opt.maximum = p->maximum();
        opt.progress = p->value();
        opt.text = text;
        opt.textVisible = true;
        opt.textAlignment = p->alignment();
        opt.orientation = p->orientation();
        opt.invertedAppearance = p->invertedAppearance();
        const QRect room = p->style()->subElementRect(QStyle::SE_ProgressBarLabel, &opt, p);
        check(p, QStringLiteral("text"), text, textBox(text, p->font(), p), room, p->alignment());
    }

    void widget(QWidget *w)
    {
        // Classes not named here are passed over. Parts that are widgets themselves, such as a
        // table's headers or a spin box's line edit, come up on their own in the walk, so table()
        // only handles the cells.
        if (auto *l = qobject_cast<QLabel *>(w))
            label(l);
        else if (auto *b = qobject_cast<QPushButton *>(w))
            pushButton(b);
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            checkBox(c, QStyle::SE_CheckBoxContents);
        else if (auto *r = qobject_cast<QRadioButton *>(w))
            checkBox(r, QStyle::SE_RadioButtonContents);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            groupBox(g);
        else if (auto *t = qobject_cast<QTabBar *>(w))
            tabBar(t);
        else if (auto *h = qobject_cast<QHeaderView *>(w))
            header(h);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            lineEdit(e);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            comboBox(c);
        else if (auto *p = qobject_cast<QProgressBar *>(w))
            progressBar(p);
        if (auto *t = qobject_cast<QTableWidget *>(w))
            table(t);
    }

private:
    // Where check() stops climbing; what lies outside the root never cuts a text.
    QWidget *m_root;
};

} // namespace

QString ClippedText::describe() const
{
    const auto rect = [](const QRect &r) {
        return QStringLiteral("%1 x %2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    // The strings go in through a single arg() call, so a "%1" inside the widget's text is not
    // taken for a place marker.
    return QStringLiteral("%1 %2 \"%3\": needs %4, has %5 (cut by %6)")
        .arg(widget, part, text, rect(needed), rect(room), clippedBy);
}

QList<ClippedText> clippedTexts(QWidget *root)
{
    Measure m(root);
    // findChildren() returns descendants only, so the root is put in first.
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Visibility is asked relative to the root, so a root that is not shown itself can still
        // be measured.
        if (w != root && !w->isVisibleTo(root))
            continue;
        m.widget(w);
    }
    return m.found;
}

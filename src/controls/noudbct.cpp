/*
 * Keeps a picture as a decoded image, with the original bytes where they are worth keeping, and
 * shows and edits it in a widget bound to a database field. A record change arrives through the
 * data link, empties the picture and, with auto display on, loads the field's bytes; when the link
 * asks for data, the picture is turned back into bytes. Changes made by the picture's own methods
 * end in a callback to the widget. There FPictureLoaded tells a load from an edit, so the order in
 * which it is reset and the picture changed matters.
 */
#include "noudbct.h"

#include "platform/db/dataset.h"
#include "platform/ui/guarded.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace Tarquil {

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}

void TPicture::Clear()
{
    FImage = QImage();
    FData.clear();
    FFormat = TPictureFormat::Unknown;
    Changed();
}

void TPicture::SetBitmap(const QImage& image)
{
    // Throws before anything is changed, so the former picture survives. The same holds for
    // LoadFromData, which decodes into a local image first.
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("The picture is empty"));
    FImage = image;
    FData.clear();
    FFormat = TPictureFormat::Bitmap;
    Changed();
}

void TPicture::LoadFromData(const QByteArray& data)
{
    const TPictureFormat format = PictureFormatOf(data);
    if (format == TPictureFormat::Metafile)
        throw EInvalidGraphic(MetafileMessage());
    QImage image = DecodePicture(data);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("The data is no picture that can be shown"));
    FImage = std::move(image);
    // Other formats keep their bytes, so saving a JPEG again returns it unchanged and without new
    // compression loss. A bitmap's bytes are dropped and encoded anew from the image by
    // SaveToData.
    FData = format == TPictureFormat::Bitmap ? QByteArray() : data;
    FFormat = format;
    Changed();
}

QByteArray TPicture::SaveToData() const
{
    if (Empty())
        return QByteArray();
    return FData.isEmpty() ? EncodeBitmap(FImage) : FData;
}

void TPicture::SaveToFile(const QString& fileName) const
{
    QFile file(fileName);
    // Built before the file is opened, so an error in encoding does not truncate an existing file.
    const QByteArray data = SaveToData();
    // The flush brings out write errors that buffering would hide until the file is closed.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

QString TPicture::DefaultExtension() const
{
    switch (FFormat) {
    case TPictureFormat::Jpeg:
        return QStringLiteral("jpg");
    case TPictureFormat::Png:
        return QStringLiteral("png");
    case TPictureFormat::Gif:
        return QStringLiteral("gif");
    case TPictureFormat::Icon:
        return QStringLiteral("ico");
    // Covers bitmaps and also an empty picture, whose format is Unknown.
    default:
        return QStringLiteral("bmp");
    }
}

TDBImage2::TDBImage2(QWidget* parent)
    : TInputControl<QFrame>(parent)
{
    resize(105, 105);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not erase the background, so paintEvent must fill the whole contents area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    FPicture.OnChange = [this] { PictureChanged(); };
    FDataLink.OnDataChange = [this] { DataChange(); };
    FDataLink.OnUpdateData = [this] { UpdateData(); };
}

void TDBImage2::SetPicture(const TPicture& picture)
{
    // Assigning a TPicture would also replace OnChange with that of the source, and the widget
    // would no longer hear of changes. Its own callback is therefore set aside and put back, and
    // PictureChanged called by hand, as the assignment does not notify.
    auto onChange = std::move(FPicture.OnChange);
    FPicture = picture;
    FPicture.OnChange = std::move(onChange);
    PictureChanged();
}

void TDBImage2::SetAutoDisplay(bool value)
{
    if (value == FAutoDisplay)
        return;
    FAutoDisplay = value;
    // Switching on shows the current record's picture at once, and a load error reaches the
    // caller. Switching off leaves a picture already shown.
    if (value)
        LoadPicture();
}

void TDBImage2::SetStretch(bool value)
{
    FStretch = value;
    update();
}

void TDBImage2::SetCenter(bool value)
{
    FCenter = value;
    update();
}

void TDBImage2::SetBorderStyle(TBorderStyle value)
{
    FBorderStyle = value;
    setFrameStyle(value == bsSingle ? QFrame::WinPanel | QFrame::Sunken : QFrame::NoFrame);
    update();
}

void TDBImage2::DataChange()
{
    FPicture.Clear();
    // Must come after Clear, whose callback ends in PictureChanged and sets the flag to true.
    FPictureLoaded = false;
    // A field whose data is no picture leaves the picture empty; the record moves on regardless.
    if (FAutoDisplay)
        guarded([this] { LoadPicture(); });
}

void TDBImage2::UpdateData()
{
    TField* field = Field();
    // An empty picture clears the field instead of storing zero bytes.
    if (FPicture.Empty())
        field->Clear();
    else
        field->SetAsBytes(FPicture.SaveToData());
}

void TDBImage2::LoadPicture()
{
    // Loads at most once per record; later calls by key or double click do nothing until
    // DataChange resets the flag.
    if (FPictureLoaded)
        return;
    TField* field = Field();
    if (field && !field->IsBlob())
        return;
    const QByteArray data = field ? field->AsBytes() : QByteArray();
    // Also reached without a field. Clear notifies even if the picture is already empty, which
    // marks it as loaded, so a blank area replaces the placeholder.
    if (data.isEmpty()) {
        FPicture.Clear();
        return;
    }
    const TPictureFormat format = PictureFormatOf(data);
    if (format == TPictureFormat::Metafile)
        throw EInvalidGraphic(MetafileMessage());
    // Field data is held to bitmaps, though TPicture takes more formats: a JPEG is refused here.
    // The flag is then still false, so the placeholder stays.
    if (format != TPictureFormat::Bitmap)
        throw EInvalidGraphic(
            QStringLiteral("Field '%1' holds no picture that can be shown").arg(field->DisplayName()));
    FPicture.LoadFromData(data);
}

void TDBImage2::PictureChanged()
{
    // The first notification after a reset is the load itself and only sets the flag; those after
    // it count as edits. On a new record LoadFromData brings the first, and a later paste reports
    // a modification.
    if (FPictureLoaded)
        FDataLink.Modify();
    FPictureLoaded = true;
    update();
}

QString TDBImage2::PlaceholderText() const
{
    const TField* field = Field();
    return QStringLiteral("(%1)").arg(field ? field->DisplayLabel() : objectName());
}

void TDBImage2::CopyToClipboard()
{
    if (!FPicture.Empty())
        QGuiApplication::clipboard()->setImage(FPicture.Image());
}

void TDBImage2::CutToClipboard()
{
    // If the link refuses editing, the clipboard is left alone too.
    if (!FPicture.Empty() && FDataLink.Edit()) {
        CopyToClipboard();
        FPicture.Clear();
    }
}

void TDBImage2::PasteFromClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    const QImage image = QGuiApplication::clipboard()->image();
    // The image is tested before Edit, so an unusable clipboard does not put the record into edit
    // mode.
    if (!image.isNull() && FDataLink.Edit())
        FPicture.SetBitmap(image);
}

void TDBImage2::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool withShift = shift.testFlag(Qt::ShiftModifier);
    const bool withCtrl = shift.testFlag(Qt::ControlModifier);
    if (key == Qt::Key_Insert && withShift)
        KeyPaste();
    else if (key == Qt::Key_Insert && withCtrl)
        KeyCopy();
    else if (key == Qt::Key_Delete && withShift)
        KeyCut();
    else
        return;
    // Zero marks the key as used; keys not handled here have returned above with their value
    // intact.
    key = 0;
}

void TDBImage2::KeyPress(QChar& key)
{
    switch (key.unicode()) {
    case 3: // Ctrl+C
        KeyCopy();
        break;
    case 22: // Ctrl+V
        KeyPaste();
        break;
    case 24: // Ctrl+X
        KeyCut();
        break;
    case '\r':
        // Enter shows the picture when auto display is off.
        LoadPicture();
        break;
    case 0x1b:
        FDataLink.Reset();
        break;
    default:
        return;
    }
    key = QChar();
}

void TDBImage2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.fillRect(area, palette().color(QPalette::Base));
    // Not yet loaded shows the placeholder, loaded but empty shows a blank area, otherwise the
    // picture is drawn.
    if (!FPictureLoaded) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignCenter, PlaceholderText());
    } else if (!FPicture.Empty()) {
        painter.save();
        // Keeps an unstretched picture larger than the area off the frame; restore lifts the clip
        // before the focus line is drawn.
        painter.setClipRect(area);
        if (FStretch) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(area, FPicture.Image());
        } else {
            QRect place(area.topLeft(), FPicture.Image().size());
            // A 50 by 50 picture in a 200 by 100 area at 0,0 lands at 75,25. A larger one is cut
            // on opposite sides.
            if (FCenter)
                place.moveCenter(area.center());
            painter.drawImage(place.topLeft(), FPicture.Image());
        }
        painter.restore();
    }
    if (hasFocus()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        // An outline drawn with a pen reaches one pixel past the rectangle's width and height,
        // hence the -1.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    drawFrame(&painter);
}

void TDBImage2::mousePressEvent(QMouseEvent* event)
{
    FPressed = event->button() == Qt::LeftButton;
    TInputControl<QFrame>::mousePressEvent(event);
}

void TDBImage2::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed here and released within the widget. It is worked out
    // before FPressed is reset, and OnClick comes after the base class is done.
    const bool click
        = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    TInputControl<QFrame>::mouseReleaseEvent(event);
    if (click)
        Raise(OnClick, this);
}

void TDBImage2::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The load comes first, so an OnDblClick handler can already use the picture.
        guarded([this] { LoadPicture(); });
        Raise(OnDblClick, this);
    }
    event->accept();
}

void TDBImage2::focusInEvent(QFocusEvent* event)
{
    TInputControl<QFrame>::focusInEvent(event);
    // paintEvent draws the focus outline by hasFocus(), so each focus change needs a repaint.
    update();
}

void TDBImage2::focusOutEvent(QFocusEvent* event)
{
    TInputControl<QFrame>::focusOutEvent(event);
    update();
}

} // namespace Tarquil

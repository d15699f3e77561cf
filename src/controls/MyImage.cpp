#include "MyImage.h"

#include "JPEGImageList.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace Tarquil {

namespace {

// The platform's MulDiv: a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c)
{
    const long long product = (long long)a * b;
    return int(product >= 0 ? (product + c / 2) / c : (product - c / 2) / c);
}

QString SaveFilter(const QString& extension)
{
    QString name = QStringLiteral("Bitmaps");
    if (extension == u"jpg")
        name = QStringLiteral("JPEG Image File");
    else if (extension == u"png")
        name = QStringLiteral("Portable Network Graphics");
    else if (extension == u"gif")
        name = QStringLiteral("GIF Image");
    else if (extension == u"ico")
        name = QStringLiteral("Icons");
    return QStringLiteral("%1 (*.%2);;All files (*)").arg(name, extension);
}

bool ClipboardHoldsImage()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

} // namespace

TDBMyImage::TDBMyImage(QWidget* parent)
    : TDBImage2(parent)
{
    FPopUpDefault = new QMenu(this);
    auto item = [this](const QString& text, void (TDBMyImage::*command)()) {
        QAction* action = FPopUpDefault->addAction(text);
        connect(action, &QAction::triggered, this, [this, command] { guarded([&] { (this->*command)(); }); });
        return action;
    };
    FPopCortar = item(QStringLiteral("剪下(&T)"), &TDBMyImage::PopCut);
    item(QStringLiteral("複製(&C)"), &TDBMyImage::PopCopy);
    FPopPegar = item(QStringLiteral("貼上(&P)"), &TDBMyImage::PopPaste);
    FPopAbrir = item(QStringLiteral("開啟檔案(&O)"), &TDBMyImage::PopOpen);
    item(QStringLiteral("另存新檔(&A)"), &TDBMyImage::PopSaveAs);
    connect(FPopUpDefault, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
}

void TDBMyImage::SetZoom(int value)
{
    FZoom = std::clamp(value, 1, 1000);
}

void TDBMyImage::SetCompressionQuality(int value)
{
    FCompressionQuality = std::clamp(value, 1, 100);
}

void TDBMyImage::Loaded()
{
    DefaultWidth = width();
    DefaultHeight = height();
    FDefaultSizeKnown = true;
}

void TDBMyImage::PopupMenuPopup()
{
    const bool canChange = !ReadOnly();
    FPopCortar->setEnabled(canChange);
    FPopPegar->setEnabled(canChange);
    FPopAbrir->setEnabled(canChange);
}

void TDBMyImage::contextMenuEvent(QContextMenuEvent* event)
{
    FPopUpDefault->popup(event->globalPos());
    event->accept();
}

void TDBMyImage::PrepareEdit()
{
    TDataSource* source = DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || DataField().isEmpty())
        Abort();
    const TDataSetState state = dataSet->State();
    if (state == dsEdit || state == dsInsert || state == dsSetKey)
        return;
    if (dataSet->Bof() && dataSet->Eof())
        dataSet->Insert();
    else
        dataSet->Edit();
}

void TDBMyImage::PopCut()
{
    if (ReadOnly() || FPicture.Empty())
        return;
    PrepareEdit();
    CopyToClipboard();
    FPicture.Clear();
}

void TDBMyImage::PopCopy()
{
    CopyToClipboard();
}

void TDBMyImage::PopPaste()
{
    if (ReadOnly() || !ClipboardHoldsImage())
        return;
    PrepareEdit();
    PasteFromClipboard();
    if (FSaveJpeg)
        SavePictureAsJpeg();
}

void TDBMyImage::PopOpen()
{
    if (ReadOnly())
        return;
    QString fileName;
    if (!Ui().OpenFileName(fileName, QStringLiteral("Abrir imagen"),
            QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif *.ico);;All files (*)")))
        return;
    // Read before the record changes: a file that is no picture leaves the record as it was.
    const QByteArray data = ReadPictureFile(fileName);
    if (PictureFormatOf(data) == TPictureFormat::Metafile)
        throw EInvalidGraphic(MetafileMessage());
    const QImage image = DecodePicture(data);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("\"%1\" is no picture that can be shown").arg(fileName));
    PrepareEdit();
    FPicture.SetBitmap(image);
    if (FSaveJpeg)
        SavePictureAsJpeg();
}

void TDBMyImage::PopSaveAs()
{
    if (FPicture.Empty())
        return;
    const QString extension = FPicture.DefaultExtension();
    QString fileName;
    if (!Ui().SaveFileName(fileName, QStringLiteral("Guardar imagen"), SaveFilter(extension)))
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += u'.' + extension;
    FPicture.SaveToFile(fileName);
}

void TDBMyImage::SavePictureAsJpeg()
{
    TField* field = Field();
    if (ReadOnly() || !field || !field->IsBlob() || FPicture.Empty())
        return;
    TJPEGImage jpeg;
    jpeg.CompressionQuality = FCompressionQuality;
    jpeg.Assign(FPicture.Image());
    // The field's change shows the field again: the picture becomes the JPEG just stored, so that
    // posting keeps it as it is.
    field->SetAsBytes(jpeg.Data());
    if (FPicture.Format() != TPictureFormat::Jpeg) {
        FPictureLoaded = false;
        LoadPicture();
    }
}

void TDBMyImage::LoadPicture()
{
    if (FPictureLoaded)
        return;
    TField* field = Field();
    if (field && field->IsBlob()) {
        const QByteArray data = field->AsBytes();
        const TPictureFormat format = PictureFormatOf(data);
        if (format == TPictureFormat::Jpeg || format == TPictureFormat::Png || format == TPictureFormat::Gif
            || format == TPictureFormat::Icon) {
            try {
                FPicture.LoadFromData(data);
                return;
            } catch (const EInvalidGraphic&) {
                // Broken data of these kinds: the bitmap path reports it.
            }
        }
    }
    TDBImage2::LoadPicture();
}

void TDBMyImage::PictureChanged()
{
    if (FAutosize) {
        if (!FPicture.Empty() && FPicture.Width() != 0 && FPicture.Height() != 0) {
            if (!FDefaultSizeKnown)
                Loaded();
            if (Stretch())
                resize(MulDiv(FPicture.Width(), FZoom, 100), MulDiv(FPicture.Height(), FZoom, 100));
            else
                resize(FPicture.Width(), FPicture.Height());
        } else if (FDefaultSizeKnown) {
            resize(DefaultWidth, DefaultHeight);
        }
    }
    TDBImage2::PictureChanged();
}

} // namespace Tarquil

#pragma once

#include "datacontrol.h"
#include "inputcontrol.h"
#include "picturedata.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>

#include <functional>

namespace Tarquil {

// The picture a picture field shows: a decoded image and, when it was read from encoded data
// (JPEG, PNG, GIF, icon), that data unchanged. A picture made from an image (pasted, opened from a
// file) has no data and counts as a bitmap. Every change, clearing an empty picture too, raises
// OnChange.
class TPicture {
public:
    bool Empty() const { return FImage.isNull(); }
    const QImage& Image() const { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    // Bitmap for a picture made from an image or read from a bitmap; Unknown when empty.
    TPictureFormat Format() const { return FFormat; }

    void Clear();
    // EInvalidGraphic for a null image.
    void SetBitmap(const QImage& image);
    // Decodes the data by its content and keeps it (a bitmap keeps none). EInvalidGraphic when it
    // cannot be shown; the picture is unchanged then.
    void LoadFromData(const QByteArray& data);
    // The data of a JPEG, PNG, GIF or icon as it was read; a bitmap encoded as BMP; "" when empty.
    QByteArray SaveToData() const;
    // Writes SaveToData to the file; Exception when it cannot be written.
    void SaveToFile(const QString& fileName) const;
    // The file's extension for the picture's format ("jpg", "png", "gif", "ico", "bmp").
    QString DefaultExtension() const;

    std::function<void()> OnChange;

private:
    QImage FImage;
    QByteArray FData;
    TPictureFormat FFormat = TPictureFormat::Unknown;
    void Changed();
};

// The data-aware picture: the picture held in a blob field of its data source. It shows
// "(" + the field's display label + ")" until the picture is loaded (at once with AutoDisplay, else
// by Enter or a double click), and writes a changed picture back when the record is posted or the
// control is left: a bitmap as BMP, a picture read from encoded data as that data, an empty picture
// as a null field.
//
// Keys: Ctrl+C or Ctrl+Insert copy, Ctrl+V or Shift+Insert paste, Ctrl+X or Shift+Delete cut,
// Enter loads the picture, Esc shows the field's value again.
class TDBImage2 : public TInputControl<QFrame>, public TDataControl {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool AutoDisplay READ AutoDisplay WRITE SetAutoDisplay)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool QuickDraw MEMBER FQuickDraw)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    explicit TDBImage2(QWidget* parent = nullptr);

    TPicture& Picture() { return FPicture; }
    // The picture takes a copy of `picture` (the change is marked for writing back).
    void SetPicture(const TPicture& picture);
    bool PictureLoaded() const { return FPictureLoaded; }

    bool AutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);

    // The clipboard takes the picture, when there is one.
    void CopyToClipboard();
    // The picture goes to the clipboard and is cleared, when there is one and the link can edit.
    void CutToClipboard();
    // The picture takes the clipboard's image, when it holds one and the link can edit.
    void PasteFromClipboard();
    // Reads the field's picture, unless it is loaded: a bitmap (BMP) here; a descendant reads more.
    // EInvalidGraphic when the field holds data that is no picture.
    virtual void LoadPicture();

    // A left click released inside the control; a double click, after the picture is loaded.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    // A change of the picture: marked for writing back when one was loaded before; repaints.
    virtual void PictureChanged();
    // The label shown while no picture is loaded.
    QString PlaceholderText() const;

    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    void DoExit() override { FDataLink.UpdateRecord(); }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // The key commands; a descendant may route them through commands of its own.
    virtual void KeyCopy() { CopyToClipboard(); }
    virtual void KeyCut() { CutToClipboard(); }
    virtual void KeyPaste() { PasteFromClipboard(); }

    TPicture FPicture;
    bool FPictureLoaded = false;

private:
    TBorderStyle FBorderStyle = bsSingle;
    bool FAutoDisplay = true;
    bool FStretch = false;
    bool FCenter = true;
    bool FQuickDraw = true;
    bool FPressed = false;

    void DataChange();
    void UpdateData();
};

} // namespace Tarquil

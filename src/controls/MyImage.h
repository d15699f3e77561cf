#pragma once

#include "noudbct.h"

class QAction;
class QMenu;

namespace Tarquil {

// The picture field of a card: a TDBImage2 that reads JPEG, PNG, GIF and icon data from its field
// as well as bitmaps, can store its picture as JPEG, sizes itself to its picture, and has a menu
// of its own: "剪下(&T)" (cut), "複製(&C)" (copy), "貼上(&P)" (paste), "開啟檔案(&O)" (open a file)
// and "另存新檔(&A)" (save as). While read-only, cut, paste and open are disabled; copy and save
// as stay. The keys cut and paste as the menu does.
//
// A change from the menu first prepares the record: without a data source, field name or dataset
// the command ends silently; a dataset that is not being edited gets Insert when it is empty, else
// Edit. With SaveJpeg, a pasted or opened picture is written to the field at once as a JPEG of
// CompressionQuality, and the picture then is that JPEG (it stays JPEG when the record is posted).
class TDBMyImage : public TDBImage2 {
    Q_OBJECT
    Q_PROPERTY(bool SaveJpeg READ SaveJpeg WRITE SetSaveJpeg)
    Q_PROPERTY(bool Autosize READ Autosize WRITE SetAutosize)
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
    Q_PROPERTY(int CompressionQuality READ CompressionQuality WRITE SetCompressionQuality)
public:
    explicit TDBMyImage(QWidget* parent = nullptr);

    bool SaveJpeg() const { return FSaveJpeg; }
    void SetSaveJpeg(bool value) { FSaveJpeg = value; }
    // With a picture the control takes its size (Stretch off) or its size x Zoom / 100 (Stretch
    // on); without one it takes DefaultWidth x DefaultHeight.
    bool Autosize() const { return FAutosize; }
    void SetAutosize(bool value) { FAutosize = value; }
    // 1 to 1000; other values are brought into that range.
    int Zoom() const { return FZoom; }
    void SetZoom(int value);
    // 1 to 100; other values are brought into that range.
    int CompressionQuality() const { return FCompressionQuality; }
    void SetCompressionQuality(int value);

    // The size taken without a picture: the size at Loaded, or else the size the control had when
    // Autosize first changed it.
    int DefaultWidth = 0;
    int DefaultHeight = 0;
    // Records the control's present size as its size without a picture.
    void Loaded();

    void LoadPicture() override;

    // The menu commands.
    void PopCut();
    void PopCopy();
    void PopPaste();
    void PopOpen();
    void PopSaveAs();

    QMenu* PopUpDefault() const { return FPopUpDefault; }
    // Sets the items' states as the menu does before it opens.
    void PopupMenuPopup();

protected:
    void PictureChanged() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void KeyCut() override { PopCut(); }
    void KeyPaste() override { PopPaste(); }

private:
    QMenu* FPopUpDefault = nullptr;
    QAction* FPopCortar = nullptr;
    QAction* FPopPegar = nullptr;
    QAction* FPopAbrir = nullptr;
    bool FSaveJpeg = false;
    bool FAutosize = false;
    int FZoom = 100;
    int FCompressionQuality = 70;
    bool FDefaultSizeKnown = false;

    void PrepareEdit();
    void SavePictureAsJpeg();
};

} // namespace Tarquil

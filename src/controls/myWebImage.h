#pragma once

#include "controlbase.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QTimer;

namespace Tarquil {

// Events of a picture's download; the sender is the picture, or the image that shows it.
using TDownloadProgressEvent = std::function<void(QObject* sender, uint32_t size, uint32_t total)>;
using TDownloadCancelEvent = std::function<void(QObject* sender, bool& cancel)>;
using TDownloadCompleteEvent = std::function<void(QObject* sender)>;
using TDownloadErrorEvent = std::function<void(QObject* sender, const QString& error)>;

struct TDownLoadShared;

// A frame of a GIF as its image descriptor and the graphic control extension before it give it.
struct TGifFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Delay = 0; // hundredths of a second
    int Disposal = 0; // bits 2 to 4 of the extension's packed byte
    bool Transparent = false;
};

// A picture that loads itself from a URL, a file or a program resource, keeping the bytes as
// loaded (the whole file, also of a GIF of which one frame is shown) beside the decoded picture.
//
// Sources (LoadFromURL; the scheme's letter case does not matter): "res://" and a name is the
// program's resource ":/name"; two backslashes begin a UNC path, loaded as a file by the whole
// text; "file://" and a path is that file; anything else is downloaded over HTTP
// (platform/net/picturedownload.h):
// at once, or with Asynch on by a worker thread, one download at a time (a second LoadFromURL while
// one runs is ignored). Download failures are reported by OnDownLoadError only, never raised.
//
// An asynchronous download runs only its transfer on the worker: the received bytes are loaded,
// and every event raised, on the UI thread, while the worker waits for each event to return. A
// picture freed during its download stops it; the worker touches nothing of it afterwards. Bytes
// that cannot be decoded are reported by OnDownLoadError with the decoding error's text.
//
// GIF data is read block by block: each image descriptor is a frame, numbered from 1, with the
// delay, disposal method and transparency of the graphic control extension before it. Frame n is
// shown as the animation shows it at that point: the frames before it composed under it by their
// disposal methods, on the animation's logical screen (so frame n's pixels stand at its
// descriptor's offset). Frame 0 is the first frame.
class TWebPicture : public QObject {
    Q_OBJECT
public:
    explicit TWebPicture(QObject* parent = nullptr);
    ~TWebPicture() override;

    // Nullptr clears the picture and raises OnChange; another picture's bytes are copied and
    // decoded, with OnChange.
    void Assign(const TWebPicture* source);
    // The stream's remaining content becomes the picture (nothing happens for nullptr), OnChange.
    // Exception "Could not load image. Invalid format" (or the metafile message) when it cannot be
    // decoded; the picture is empty then.
    void LoadFromStream(QIODevice* stream);
    void LoadFromData(const QByteArray& data);
    // The stored bytes, unchanged.
    void SaveToStream(QIODevice& stream) const;
    const QByteArray& Data() const { return FDatastream; }
    // A file that is missing or cannot be decoded leaves the picture empty, without an error.
    void LoadFromFile(const QString& fileName);
    // The resource ":/<name>" as by LoadFromStream; nothing happens when there is none.
    void LoadFromResourceName(const QString& name);
    // The resource ":/<id>"; Exception "Resource <id> not found" when there is none.
    void LoadFromResourceID(int id);
    void LoadFromURL(const QString& url);

    // Draws the picture stretched into the rectangle (nothing when empty).
    void Draw(QPainter& painter, const QRect& rect) const;
    // The size in pixels at LogPixX x LogPixY pixels per inch (96: the picture's own pixels).
    int Width() const;
    int Height() const;
    bool Empty() const { return FIsEmpty; }

    bool IsGIF() const;
    // -1 when not a GIF, else the number of frames.
    int FrameCount() const;
    // The delay of frame `frame` in hundredths of a second; records its transparency and disposal
    // method. -1 (nothing recorded) when not a GIF or there is no such frame.
    int GetFrameTime(int frame);
    // The GIF's logical screen width and height when not 0, else Width and Height; 0 when empty.
    int GetMaxWidth() const;
    int GetMaxHeight() const;
    int Frame() const { return FFrame; }
    // Shows frame `value` (decoded again when there are bytes) and raises OnFrameChange.
    void SetFrame(int value);
    // What GetFrameTime recorded last, and where the shown frame stands on the logical screen.
    bool FrameTransparent() const { return FFrameTransp; }
    int FrameDisposal() const { return FFrameDisposal; }
    QRect FrameRect() const { return QRect(FFrameXPos, FFrameYPos, FFrameXSize, FFrameYSize); }

    // The source of the last load by resource, file or synchronous URL, and the URL of the last HTTP load.
    QString ID;
    QString URL() const { return FURL; }
    bool Busy() const { return FThreadBusy; }
    bool Asynch = true;
    bool CheckContentLength = false;
    bool Stretch = false; // stored only
    int LogPixX = 96;
    int LogPixY = 96;

    // Every change of the picture; a frame shown by SetFrame.
    TNotifyEvent OnChange;
    TNotifyEvent OnFrameChange;
    // The download's progress (bytes so far, the Content-Length or 0), the cancel question after
    // each block, its completion after the picture loaded, and its failure with the text.
    TDownloadProgressEvent OnDownLoadProgress;
    TDownloadCancelEvent OnDownLoadCancel;
    TDownloadCompleteEvent OnDownLoadComplete;
    TDownloadErrorEvent OnDownLoadError;

private:
    friend struct TDownLoadShared;

    QImage FImage;
    QByteArray FDatastream;
    bool FIsEmpty = true;
    QString FURL;
    int FFrame = 0;
    int FFrameXPos = 0, FFrameYPos = 0, FFrameXSize = 0, FFrameYSize = 0;
    bool FFrameTransp = false;
    int FFrameDisposal = 0;
    int FAnimMaxX = 0, FAnimMaxY = 0;
    bool FThreadBusy = false;
    std::vector<TGifFrame> FFrames;
    bool FGif = false;
    // The reader of the GIF's frames, kept so that the next frame costs one frame's decoding.
    QBuffer FReaderBuffer;
    std::unique_ptr<QImageReader> FReader;
    int FReaderNext = 0; // the number of the frame the reader gives next
    int FDecodedFrame = 0; // the frame FImage shows
    std::shared_ptr<TDownLoadShared> FDownload;

    void Changed();
    void SetBytes(const QByteArray& data);
    void Clear();
    bool DecodeFrame(int frame);
    void Download(const QString& url);
    void StartDownLoadThread(const QString& url);
    // The end of an asynchronous download, on the UI thread.
    void DownLoadFinished(int outcome, const QByteArray& bytes, const QString& error);
};

// Where bpStretched draws a picture of `picture` in a control of `control`: scaled by
// min(W / w, H / h), proportions kept, centred.
QRect StretchedPictureRect(QSize control, QSize picture);

// A graphic control that shows a TWebPicture at one of seven positions, sizes itself to it with
// AutoSize, and runs a GIF's animation while Animate is on: each frame stays for its delay counted
// in 10-ms ticks (a delay of 0 counts as 10 ticks, as browsers show such frames). It loads
// synchronously unless Async is set.
class TWebImage : public QWidget, public TControlHint {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "false")
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool Animate READ Animate WRITE SetAnimate)
    Q_PROPERTY(bool Async MEMBER Async)
    Q_PROPERTY(bool AutoSize MEMBER AutoSize)
    Q_PROPERTY(bool CheckContentLength MEMBER CheckContentLength)
    Q_PROPERTY(TPicturePosition PicturePosition READ PicturePosition WRITE SetPicturePosition)
    Q_PROPERTY(QString src READ src WRITE Setsrc)
    Q_PROPERTY(QString img READ src WRITE Setsrc)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
public:
    // Where the picture is shown.
    enum TPicturePosition {
        bpTopLeft,
        bpTopRight,
        bpBottomLeft,
        bpBottomRight,
        bpCenter,
        bpTiled,
        bpStretched
    };
    Q_ENUM(TPicturePosition)

    explicit TWebImage(QWidget* parent = nullptr);
    ~TWebImage() override;

    TWebPicture& WebPicture() { return *FWebPicture; }
    void SetWebPicture(const TWebPicture* picture);
    TPicturePosition PicturePosition() const { return FPicturePosition; }
    void SetPicturePosition(TPicturePosition value);
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool value);
    QString src() const { return FURL; }
    // Clears the picture, hands Async and CheckContentLength to it and loads the source.
    void Setsrc(const QString& value);
    QString Version() const { return QStringLiteral("1.1.0.1"); }
    void SetVersion(const QString&) { }
    bool Async = false;
    bool AutoSize = false;
    bool CheckContentLength = false;

    // After the control is set up: the picture measures at the control's pixels per inch.
    void Loaded();
    // Writes the picture's bytes (the whole file as loaded) to the file; Exception when it cannot.
    void SaveToFile(const QString& fileName) const;
    // One tick of the animation timer (every 10 ms while Animate is on).
    void TimerTick();
    bool AnimatedGif() const { return FAnimatedGif; }

    // A left click released inside the image; a double click.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // A GIF frame was shown (after the repaint its disposal method asks for).
    TNotifyEvent OnFrameChange;
    // The picture's download events, with the image as the sender: progress, the cancel question
    // after each block, completion after the picture loaded, and every failure with its text.
    TDownloadProgressEvent OnDownLoadProgress;
    TDownloadCancelEvent OnDownLoadCancel;
    TDownloadCompleteEvent OnDownLoadComplete;
    TDownloadErrorEvent OnDownLoadError;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TWebPicture> FWebPicture;
    TPicturePosition FPicturePosition = bpTopLeft;
    std::unique_ptr<QTimer> FHelperWnd;
    int FTimerCount = 0;
    int FNextCount = 0;
    bool FAnimatedGif = false;
    bool FAnimate = false;
    QString FURL;

    void PictureChanged();
    void FrameChanged();
};

} // namespace Tarquil

#include "window/systemeigen.h"

#include <shobjidl.h>
#include <windows.h>
#include <wrl/client.h>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

using Microsoft::WRL::ComPtr;

// UTF-8, which the file layer turns into the wide name the system takes: the ANSI code
// page that QFile::encodeName gives here cannot hold every name.
std::string dateipfad(const QString &name) { return name.toUtf8().toStdString(); }

// Windows users know Explorer's open and save dialogs, with their texts in the
// system's language.
const bool eigener_dialog_des_systems = true;

namespace {

// Notes where the dialog lies as its name is confirmed: once Show returns, its window
// is gone. It lives on the stack, longer than the dialog holds it (Unadvise).
class Bestaetigung final : public IFileDialogEvents {
public:
    explicit Bestaetigung(qreal pixelverhaeltnis) : pixelverhaeltnis_(pixelverhaeltnis) {}
    QRect flaeche;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **objekt) override {
        if (iid == IID_IUnknown || iid == IID_IFileDialogEvents) {
            *objekt = static_cast<IFileDialogEvents *>(this);
            return S_OK;
        }
        *objekt = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog *dialog) override {
        ComPtr<IOleWindow> fenster;
        HWND hwnd = nullptr;
        RECT r;
        if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(&fenster))) && SUCCEEDED(fenster->GetWindow(&hwnd)) &&
            GetWindowRect(hwnd, &r)) {
            // The system's pixels in the window's own (Qt's) scale.
            flaeche = QRect(QPoint(r.left, r.top) / pixelverhaeltnis_,
                            QSize(r.right - r.left, r.bottom - r.top) / pixelverhaeltnis_);
        }
        return S_OK;  // the name is taken
    }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog *, IShellItem *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog *, IShellItem *, FDE_SHAREVIOLATION_RESPONSE *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog *, IShellItem *, FDE_OVERWRITE_RESPONSE *) override {
        return E_NOTIMPL;
    }

private:
    qreal pixelverhaeltnis_;
};

std::wstring breit(const QString &text) { return QDir::toNativeSeparators(text).toStdWString(); }

}  // namespace

// Windows' dialog itself, not through Qt's QFileDialog: Qt's keeps a hidden window of
// its own as the modal one while the system's dialog runs, and hands the main window's
// activation to it as the dialog closes, so the keyboard reached nothing until a
// click. Shown directly, the dialog disables its owner while it is open and gives it
// the activation back as it closes, as every Windows program's dialog does.
std::optional<Systemdialog> dialog_des_systems(QWidget &eltern, bool speichern, const QString &vorschlag) {
    // The owner must be a window of the system; Qt's other platforms have none.
    if (QGuiApplication::platformName() != QLatin1String("windows")) return std::nullopt;
    QWidget &fenster = *eltern.window();
    const auto besitzer = reinterpret_cast<HWND>(fenster.winId());

    // Qt has initialised COM in this thread for its own use; this only counts once more.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComEnde {
        bool aufheben;
        ~ComEnde() {
            if (aufheben) CoUninitialize();
        }
    } com_ende{SUCCEEDED(com)};

    ComPtr<IFileDialog> dialog;
    const HRESULT gemacht = speichern
                                ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                                   reinterpret_cast<void **>(dialog.GetAddressOf()))
                                : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                                   reinterpret_cast<void **>(dialog.GetAddressOf()));
    if (FAILED(gemacht)) return std::nullopt;

    FILEOPENDIALOGOPTIONS optionen = 0;
    dialog->GetOptions(&optionen);
    // Any name is accepted, also of a file or folder that does not exist: opening the
    // file is what tells whether it can be used. The question before a file is
    // replaced is the program's own (Dateiwahl), the same on both platforms. The
    // working folder stays where it is.
    optionen |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    optionen &= ~(FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_OVERWRITEPROMPT | FOS_CREATEPROMPT);
    dialog->SetOptions(optionen);

    const QFileInfo name(vorschlag.isEmpty() ? QDir::currentPath() + QLatin1String("/.") : vorschlag);
    ComPtr<IShellItem> ordner;
    if (SUCCEEDED(SHCreateItemFromParsingName(breit(name.absolutePath()).c_str(), nullptr, IID_PPV_ARGS(&ordner))))
        dialog->SetFolder(ordner.Get());
    if (!vorschlag.isEmpty()) dialog->SetFileName(breit(name.fileName()).c_str());

    Bestaetigung bestaetigung(fenster.devicePixelRatioF());
    DWORD anmeldung = 0;
    const bool angemeldet = SUCCEEDED(dialog->Advise(&bestaetigung, &anmeldung));
    const HRESULT gezeigt = dialog->Show(besitzer);
    if (angemeldet) dialog->Unadvise(anmeldung);

    Systemdialog antwort;
    ComPtr<IShellItem> gewaehlt;
    PWSTR pfad = nullptr;
    if (SUCCEEDED(gezeigt) && SUCCEEDED(dialog->GetResult(&gewaehlt)) &&
        SUCCEEDED(gewaehlt->GetDisplayName(SIGDN_FILESYSPATH, &pfad))) {
        antwort.name = QDir::fromNativeSeparators(QString::fromWCharArray(pfad));
        antwort.flaeche = bestaetigung.flaeche;
        CoTaskMemFree(pfad);
    }
    return antwort;
}

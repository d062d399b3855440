#include "ui/toolkit/FileControls.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHash>
#include <QStorageInfo>
#include <QStyle>

#include "core/FolderListing.h"
#include "core/Platform.h"

namespace tamberlin::ui {

namespace {

bool HoldsFiles(const QStorageInfo& volume)
{
    const QString root = volume.rootPath();
    if (root == QStringLiteral("/")) {
        return true;
    }
    if (!volume.isValid() || !volume.isReady() || !QFileInfo(root).isDir()) {
        return false;
    }
    for (const char* system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/snap", "/etc", "/usr"}) {
        const QString prefix = QString::fromLatin1(system);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/'))) {
            return false;
        }
    }
    if (root.startsWith(QStringLiteral("/run/")) && !root.startsWith(QStringLiteral("/run/media/"))) {
        return false;
    }
    const QByteArray type = volume.fileSystemType();
    if (type == "squashfs") {
        return false;
    }
    const QByteArray device = volume.device();
    return device.startsWith("/dev/") || type.startsWith("nfs") || type == "cifs" || type == "smb3" ||
           type.startsWith("fuse") || root.startsWith(QStringLiteral("/media/")) ||
           root.startsWith(QStringLiteral("/run/media/"));
}

QString Label(const QStorageInfo& volume)
{
    const QString root = volume.rootPath();
    if (root == QStringLiteral("/")) {
        return root;
    }
    const QString name = volume.name().isEmpty() ? QDir(root).dirName() : volume.name();
    return name + QStringLiteral("  (") + root + QLatin1Char(')');
}

QHash<QString, QString>& VisitedFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

QString Joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString ShownText(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string FileSystemName(const QString& shown) { return QFile::encodeName(shown).toStdString(); }

std::vector<Drive> MountedDrives()
{
    std::vector<Drive> drives = {{QStringLiteral("/"), QStringLiteral("/")}};
    QStringList seen = {QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (HoldsFiles(volume) && !seen.contains(volume.rootPath())) {
            seen << volume.rootPath();
            drives.push_back({volume.rootPath(), Label(volume)});
        }
    }
    return drives;
}

QString DriveOf(const QString& path)
{
    QString best = QStringLiteral("/");
    for (const Drive& drive : MountedDrives()) {
        if ((path == drive.root || path.startsWith(Joined(drive.root, QString()))) && drive.root.size() > best.size()) {
            best = drive.root;
        }
    }
    return best;
}

QString CurrentFolderOf(const QString& drive)
{
    auto& folders = VisitedFolders();
    if (!folders.contains(drive)) {
        const QString start = QDir::currentPath();
        folders.insert(drive, DriveOf(start) == drive ? start : drive);
    }
    return folders.value(drive);
}

DriveComboBox::DriveComboBox(QWidget* parent, const QString& name) : QComboBox(parent)
{
    setObjectName(name);
    Fill();
    const int start = findData(DriveOf(QDir::currentPath()));
    setCurrentIndex(start < 0 ? 0 : start);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    connect(this, &QComboBox::activated, this, [this] {
        if (OnClick)
            OnClick();
    });
}

QString DriveComboBox::Drive() const { return currentData().toString(); }

void DriveComboBox::SetDrive(const QString& root)
{
    const int index = findData(root);
    if (index >= 0) {
        setCurrentIndex(index);
    }
}

void DriveComboBox::Fill()
{
    const QString selected = Drive();
    const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Drive);
    const QSignalBlocker quiet(this);
    clear();
    for (const ui::Drive& drive : MountedDrives()) {
        addItem(icon, drive.label, drive.root);
    }
    const int index = findData(selected);
    if (index >= 0) {
        setCurrentIndex(index);
    }
}

void DriveComboBox::showPopup()
{
    Fill();
    QComboBox::showPopup();
}

DirectoryListBox::DirectoryListBox(QWidget* parent, const QString& name)
    : QListWidget(parent), directory_(CurrentFolderOf(DriveOf(QDir::currentPath())))
{
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    Fill();
    // Opening a folder: a double-click or Enter on it.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetDirectory(item->data(Qt::UserRole).toString()); });
}

void DirectoryListBox::SetDrive(const QString& root) { SetDirectory(CurrentFolderOf(root)); }

void DirectoryListBox::SetDirectory(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (clean == directory_) {
        return;
    }
    directory_ = clean;
    VisitedFolders().insert(DriveOf(directory_), directory_);
    Fill();
    if (OnChange) {
        OnChange();
    }
}

void DirectoryListBox::Fill()
{
    const QSignalBlocker quiet(this);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The path from the drive's root down to the folder, then its folders.
    const QString drive = DriveOf(directory_);
    QStringList steps;
    for (QString path = directory_;; path = QFileInfo(path).path()) {
        steps.prepend(path);
        if (path == drive || path == QStringLiteral("/")) {
            break;
        }
    }
    int depth = 0;
    for (const QString& step : steps) {
        const QString text = depth == 0 ? step : QFileInfo(step).fileName();
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + text, this);
        item->setData(Qt::UserRole, step);
        item->setSizeHint(QSize(-1, itemHeight_));
        ++depth;
    }
    setCurrentRow(count() - 1);
    const QStringList folders =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : folders) {
        auto* item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, Joined(directory_, name));
        item->setSizeHint(QSize(-1, itemHeight_));
    }
}

FileListBox::FileListBox(QWidget* parent, const QString& name)
    : QListWidget(parent), directory_(CurrentFolderOf(DriveOf(QDir::currentPath())))
{
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] {
        if (OnDblClick)
            OnDblClick();
    });
}

void FileListBox::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    if (!read_) {
        ReadFileNames(); // the first reading, when the window first shows
    }
}

void FileListBox::SetDrive(const QString& root) { SetDirectory(CurrentFolderOf(root)); }

void FileListBox::SetDirectory(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (clean == directory_ && read_) {
        return;
    }
    directory_ = clean;
    ReadFileNames();
}

void FileListBox::ReadFileNames()
{
    read_ = true;
    {
        const QSignalBlocker quiet(this);
        clear();
        // A folder read only in part lists what it gave.
        for (const std::string& name : ListX3FNames(RealFileSystem(), FileSystemName(directory_)).names) {
            auto* item = new QListWidgetItem(ShownText(name), this);
            item->setData(Qt::UserRole, QByteArray::fromStdString(name));
            item->setSizeHint(QSize(-1, itemHeight_));
        }
    }
    if (OnChange) {
        OnChange();
    }
}

std::string FileListBox::Name(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

std::string FileListBox::FileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return {};
    }
    std::string folder = FileSystemName(directory_);
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + selected.first()->data(Qt::UserRole).toByteArray().toStdString();
}

} // namespace tamberlin::ui

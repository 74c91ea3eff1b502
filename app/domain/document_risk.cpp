/*
 * Recognises files that could run code when opened, through three independent tests: the name's
 * extension, the declared MIME type and the leading bytes. The first two normalise their input and
 * look it up in fixed sets, while the third searches for signatures in the raw bytes. Each test
 * sees only its own evidence, so a false from one says nothing about the other two.
 */
#include "domain/document_risk.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zuno {

namespace {

// Entries must be lower case and without the dot, because isRunnableName looks up the lowered text
// after the last dot. An entry such as "EXE" or ".exe" would never match. The set is built on the
// first call and then shared.
const QSet<QString>& runnableExtensions() {
    static const QSet<QString> set{
        // Linux and other Unix desktops
        u"desktop"_s, u"sh"_s, u"bash"_s, u"zsh"_s, u"csh"_s, u"ksh"_s, u"fish"_s, u"command"_s,
        u"run"_s, u"bin"_s, u"out"_s, u"elf"_s, u"so"_s, u"appimage"_s, u"flatpakref"_s, u"snap"_s,
        u"deb"_s, u"rpm"_s, u"py"_s, u"pyw"_s, u"pyz"_s, u"pl"_s, u"rb"_s, u"php"_s, u"jar"_s,
        u"kdeinit"_s, u"xdesktop"_s,
        // Windows
        u"exe"_s, u"com"_s, u"lnk"_s, u"bat"_s, u"cmd"_s, u"ps1"_s, u"psm1"_s, u"psd1"_s, u"js"_s,
        u"jse"_s, u"vbs"_s, u"vbe"_s, u"wsf"_s, u"wsh"_s, u"hta"_s, u"msi"_s, u"msp"_s, u"mst"_s,
        u"scr"_s, u"pif"_s, u"cpl"_s, u"reg"_s, u"inf"_s, u"url"_s, u"scf"_s, u"dll"_s, u"appx"_s,
        u"msix"_s, u"appref-ms"_s, u"application"_s, u"gadget"_s, u"chm"_s, u"library-ms"_s,
        u"settingcontent-ms"_s,
        // macOS
        u"app"_s, u"pkg"_s, u"dmg"_s, u"terminal"_s, u"workflow"_s, u"scpt"_s,
        // Pages and drawings run scripts in the browser they open in, a print file is a
        // program for its interpreter, a launch file starts Java, an add-on installs into
        // the browser, and script hosts take their scripts as they are.
        u"html"_s, u"htm"_s, u"xhtml"_s, u"xht"_s, u"shtml"_s, u"mht"_s, u"mhtml"_s, u"svg"_s, u"svgz"_s,
        u"ps"_s, u"eps"_s, u"epsf"_s, u"epsi"_s, u"jnlp"_s, u"xpi"_s, u"crx"_s, u"lua"_s, u"luac"_s};
    return set;
}

// Entries must be lower case and carry no parameters, since isRunnableMime cuts those off before
// the lookup.
const QSet<QString>& runnableMimes() {
    static const QSet<QString> set{
        u"application/x-desktop"_s,        u"application/x-executable"_s,   u"application/x-pie-executable"_s,
        u"application/x-sharedlib"_s,      u"application/x-elf"_s,          u"application/x-shellscript"_s,
        u"application/x-sh"_s,             u"text/x-sh"_s,                  u"text/x-shellscript"_s,
        u"application/vnd.appimage"_s,     u"application/x-iso9660-appimage"_s,
        u"application/x-ms-dos-executable"_s, u"application/x-msdownload"_s, u"application/x-msdos-program"_s,
        u"application/vnd.microsoft.portable-executable"_s, u"application/x-msi"_s,
        u"application/x-ms-shortcut"_s,    u"application/hta"_s,            u"application/javascript"_s,
        u"text/javascript"_s,              u"application/x-python"_s,       u"text/x-python"_s,
        u"text/x-python3"_s,               u"application/x-perl"_s,         u"text/x-perl"_s,
        u"application/x-ruby"_s,           u"application/java-archive"_s,   u"application/x-java-archive"_s,
        u"application/x-deb"_s,            u"application/vnd.debian.binary-package"_s,
        u"application/x-rpm"_s,            u"application/x-bat"_s,          u"application/x-powershell"_s,
        u"text/html"_s,                    u"application/xhtml+xml"_s,      u"application/x-mimearchive"_s,
        u"multipart/related"_s,            u"image/svg+xml"_s,              u"image/svg+xml-compressed"_s,
        u"application/postscript"_s,       u"image/x-eps"_s,                u"application/x-java-jnlp-file"_s,
        u"application/x-xpinstall"_s,      u"application/x-chrome-extension"_s,
        u"text/x-lua"_s,                   u"application/x-lua"_s,          u"application/x-lua-bytecode"_s};
    return set;
}

} // namespace

bool isRunnableName(const QString& name) {
    // Only the last extension counts: "photo.jpg.exe" is judged by "exe". A name that starts with
    // its only dot, such as ".desktop", is judged by everything after it.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // Trimming and lowering make "Setup.EXE " match "exe".
    return runnableExtensions().contains(name.mid(dot + 1).trimmed().toLower());
}

bool isRunnableMime(const QString& mime) {
    // "Text/HTML; charset=utf-8" is cut at the semicolon and becomes "text/html".
    return runnableMimes().contains(mime.section(u';', 0, 0).trimmed().toLower());
}

bool looksRunnable(const QByteArray& head) {
    // The literal is split because "E" is a hexadecimal digit and would otherwise be read as part
    // of the \x7F escape.
    if (head.startsWith("\x7F" "ELF") || head.startsWith("#!") || head.startsWith("MZ"))
        return true;
    // Searched for anywhere in the given bytes, not just at the start, because comments or blank
    // lines may come before the group header in a launcher.
    return head.contains("[Desktop Entry]");
}

} // namespace zuno

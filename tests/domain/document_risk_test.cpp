// Which received files may run code when the system opens them.
#include "domain/document_risk.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentRisk, NamesAndTypes) {
    // Only the last extension counts, whatever its case, so report.pdf.exe is runnable. Trailing
    // blanks must not hide it, as the final name with a space after .sh shows.
    for (const char* name : {"a.desktop", "A.SH", "x.AppImage", "setup.exe", "y.lnk", "z.bat", "w.ps1", "v.js",
                             "u.hta", "t.msi", "s.scr", "r.jar", "q.py", "report.pdf.exe", "archive.tar.sh "})
        EXPECT_TRUE(zuno::isRunnableName(QString::fromLatin1(name))) << name;
    // The whole extension has to match: graph.mesh merely ends in the letters sh, and a bare exe
    // has no extension at all.
    for (const char* name : {"report.pdf", "photo.jpg", "notes", "exe", "a.desktop.txt", "graph.mesh"})
        EXPECT_FALSE(zuno::isRunnableName(QString::fromLatin1(name))) << name;
    // Types are compared without regard to case and without parameters, so the last entry is read
    // as application/x-msi.
    for (const char* mime : {"application/x-desktop", "application/x-executable", "application/x-shellscript",
                             "application/vnd.appimage", "application/x-msdownload", "Application/X-MSI; x=y"})
        EXPECT_TRUE(zuno::isRunnableMime(QString::fromLatin1(mime))) << mime;
    // An empty type is not runnable by itself; such a file can only be recognised by its name or
    // its first bytes.
    for (const char* mime : {"application/pdf", "image/png", "", "text/plain"})
        EXPECT_FALSE(zuno::isRunnableMime(QString::fromLatin1(mime))) << mime;
}

// What a browser, a print or Java launcher, a browser's add-on installer or a
// script host runs when the system opens it.
TEST(DocumentRisk, PagesPrintProgramsAddOnsAndScriptHostsCountAsRunnable) {
    // The double extension in invoice.pdf.html follows the same last-extension rule, and PAGE.HTM
    // the same disregard for case.
    for (const char* name : {"page.html", "PAGE.HTM", "a.xhtml", "a.xht", "shell.shtml", "saved.mht", "saved.mhtml",
                             "logo.svg", "logo.svgz", "app.jnlp", "print.ps", "figure.eps", "addon.xpi", "ext.crx",
                             "script.lua", "chunk.luac", "invoice.pdf.html"})
        EXPECT_TRUE(zuno::isRunnableName(QString::fromLatin1(name))) << name;
    for (const char* name : {"page.html.txt", "logo.svg.png", "print.pdf", "lua"})
        EXPECT_FALSE(zuno::isRunnableName(QString::fromLatin1(name))) << name;
    // Servers often add a charset to text/html, so the parameter must be cut off before comparing.
    for (const char* mime : {"text/html; charset=utf-8", "application/xhtml+xml", "application/x-mimearchive",
                             "image/svg+xml", "image/svg+xml-compressed", "application/x-java-jnlp-file",
                             "application/postscript", "image/x-eps", "application/x-xpinstall",
                             "application/x-chrome-extension", "text/x-lua", "application/x-lua-bytecode"})
        EXPECT_TRUE(zuno::isRunnableMime(QString::fromLatin1(mime))) << mime;
}

TEST(DocumentRisk, FirstBytes) {
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, the E would become part of the escape.
    EXPECT_TRUE(zuno::looksRunnable(QByteArray("\x7F" "ELF", 4)));
    EXPECT_TRUE(zuno::looksRunnable("#!/usr/bin/env python3\n"));
    EXPECT_TRUE(zuno::looksRunnable("MZ\x90\x00"));
    // Blank lines may precede the section header of a desktop entry, so a comparison at the very
    // first byte would miss it.
    EXPECT_TRUE(zuno::looksRunnable("\n\n[Desktop Entry]\nExec=sh"));
    EXPECT_FALSE(zuno::looksRunnable("%PDF-1.7"));
    EXPECT_FALSE(zuno::looksRunnable(QByteArray()));
}

} // namespace

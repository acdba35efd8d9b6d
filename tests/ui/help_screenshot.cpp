// A help page as Qt's rich text draws it, to look at without a browser: the
// page's style sheet and pictures are loaded from beside it.
// Usage: help_screenshot <page.htm> <picture.png> [width in pixels]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: help_screenshot <page.htm> <picture.png> [width]\n");
    return 2;
  }
  const int width = argc > 3 ? std::atoi(argv[3]) : 720;
  // The browser resolves the page's relative links (style sheet, pictures)
  // against the page's own folder.
  QTextBrowser view;
  view.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  QTextDocument* page = view.document();
  if (page->isEmpty()) {
    std::fprintf(stderr, "help_screenshot: %s is empty or missing\n", argv[1]);
    return 1;
  }
  page->setDocumentMargin(16);
  page->setTextWidth(width);
  QImage picture(width, int(page->size().height()), QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  page->drawContents(&painter);
  painter.end();
  if (!picture.save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "help_screenshot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

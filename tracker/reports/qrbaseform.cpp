#include "tracker/reports/qrbaseform.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/common/datetime.h"
#include "platform/common/numbers.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/language/vellanguage.h"

namespace {

int qtAlign(QrAlign a) {
  switch (a) {
    case QrAlign::Right:
      return Qt::AlignRight;
    case QrAlign::Center:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

plat::DateTime toDayCount(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  return plat::encodeDateTime({dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                               dt.time().minute(), dt.time().second(), 0});
}

QString q8(const std::string& s) { return QString::fromStdString(s); }

// What the database hands over for its number columns (INTEGER, BIGINT,
// NUMERIC): a data field showing one of these shows a number.
bool isNumberValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
      return !v.isNull();
    default:
      return v.metaType() == QMetaType::fromType<QrDecimal>();
  }
}

// A decimal text as "0.##" shows it, digit for digit ("2048.50" ->
// "2048.5"; NUMERIC(18,2) has no third decimal to round); nothing when the
// text is no plain decimal.
std::optional<QString> decimalShown(const QString& text) {
  static const QRegularExpression plain(QStringLiteral("^(-?)0*(\\d+?)(?:\\.(\\d*?)0*)?$"));
  const QRegularExpressionMatch m = plain.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString fraction = m.captured(3);
  QString out = m.captured(2) + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
  if (!m.captured(1).isEmpty() && out != QLatin1String("0")) out.prepend(QLatin1Char('-'));
  return out;
}

constexpr char16_t kPdf = 0x202C, kPdi = 0x2069;

// LRE, RLE, LRO and RLO, which a PDF closes.
bool opensEmbedding(char16_t c) { return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E; }
// LRI, RLI and FSI, which a PDI closes.
bool opensIsolate(char16_t c) { return c >= 0x2066 && c <= 0x2068; }
bool isDirectionMark(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The opening marks that `line` leaves open, outermost first, paired as the
// bidirectional algorithm pairs them: a PDF closes the innermost embedding
// unless an isolate is innermost; a PDI closes the innermost isolate and
// all that was opened inside it; other closing marks close nothing.
QString openDirections(QStringView line) {
  QString open;
  for (QChar ch : line) {
    const char16_t c = ch.unicode();
    if (opensEmbedding(c) || opensIsolate(c)) {
      open += ch;
    } else if (c == kPdf) {
      if (!open.isEmpty() && opensEmbedding(open.back().unicode())) open.chop(1);
    } else if (c == kPdi) {
      for (qsizetype i = open.size(); i-- > 0;)
        if (opensIsolate(open[i].unicode())) {
          open.truncate(i);
          break;
        }
    }
  }
  return open;
}

// The marks that close `open`, innermost first: a PDI per isolate (it also
// closes what was opened inside it), a PDF per embedding outside them.
QString closingOf(QStringView open) {
  QString out;
  auto isolates = std::count_if(open.begin(), open.end(), [](QChar c) { return opensIsolate(c.unicode()); });
  for (qsizetype i = open.size(); i-- > 0;) {
    if (opensIsolate(open[i].unicode())) {
      out += QChar(kPdi);
      --isolates;
    } else if (isolates == 0) {
      out += QChar(kPdf);
    }
  }
  return out;
}

}  // namespace

QStringList qrDirectionLines(QStringList lines) {
  QString open;
  for (QString& line : lines) {
    line.prepend(open);
    open = openDirections(line);
    line += closingOf(open);
  }
  return lines;
}

QString qrPrintable(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype lineStart = 0;
  bool marks = false;  // the line so far holds a direction mark
  const auto endLine = [&] {
    if (marks) out += closingOf(openDirections(QStringView(out).mid(lineStart)));
    marks = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      endLine();
      out += QLatin1Char('\n');
      lineStart = out.size();
    } else if (c == u'\t') {
      out += QLatin1Char(' ');
    } else if (c < 0x20) {
      out += QChar(char16_t(0x2400 + c));
    } else if (c == 0x7F) {
      out += QChar(char16_t(0x2421));
    } else if ((c >= 0x80 && c <= 0x9F) || c >= 0xFFFE) {
      out += QChar::ReplacementCharacter;
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += text[i];
      out += text[++i];
    } else if (QChar::isSurrogate(c)) {
      out += QChar::ReplacementCharacter;
    } else {
      marks = marks || isDirectionMark(c);
      out += text[i];
    }
  }
  endLine();
  return out;
}

QStringList qrWrapLines(const QString& text, const QFont& font, double width) {
  const QFontMetricsF fm(font);
  QStringList out;
  for (QString rest : text.split(QLatin1Char('\n'))) {
    QStringList lines;
    bool broken = false;
    while (rest.size() > 1 && fm.horizontalAdvance(rest) > width) {
      // The longest head that fits, at least one character.
      qsizetype lo = 1, hi = rest.size() - 1;
      while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(rest.left(mid)) <= width)
          lo = mid;
        else
          hi = mid - 1;
      }
      qsizetype cut = lo;
      if (cut > 1 && rest[cut - 1].isHighSurrogate()) --cut;
      // Break at the last blank within reach (one right after the head too).
      const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), cut);
      if (blank > 0 && !rest.left(blank).trimmed().isEmpty()) cut = blank;
      QString head = rest.left(cut);
      while (head.endsWith(QLatin1Char(' '))) head.chop(1);
      lines << head;
      rest = rest.mid(cut);
      while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
      broken = true;
    }
    if (!broken || !rest.isEmpty()) lines << rest;
    out << qrDirectionLines(std::move(lines));
  }
  return out;
}

double qrLineHeight(const QFont& font) { return QFontMetricsF(font).lineSpacing(); }

QFont qrFont(double points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  // Where Arial is missing, the faces with its metrics come first; Symbola
  // draws what none of them has, the pictures of control characters.
  f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                 QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"), QStringLiteral("Symbola")});
  f.setStyleHint(QFont::SansSerif);
  // Pixel sizes follow the painter's scale on every device (screen, PDF,
  // printer), point sizes would follow each device's resolution too.
  f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
  f.setBold(bold);
  // Design widths, not widths hinted to the screen's pixels: the lines laid
  // out here must fit the same way in a PDF, a word processor or a browser.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}


QVariant QrRow::value(const QString& column) const {
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(column, Qt::CaseInsensitive) == 0) return values[i];
  return {};
}

TqrControl::TqrControl(Kind k, const QString& name, QObject* parent) : QObject(parent), kind(k) {
  setObjectName(name);
}

TqrBand::TqrBand(Kind k, const QString& name, QObject* parent) : QObject(parent), kind(k) {
  setObjectName(name);
}

TqrControl* TqrBand::add(TqrControl::Kind kind, const QString& name, const QString& caption, QRectF rect,
                         const QFont& font, QrAlign align) {
  auto* c = new TqrControl(kind, name, this);
  c->caption = caption;
  if (kind == TqrControl::Kind::DataField) {
    c->field = caption;
    c->caption.clear();
  }
  c->rect = rect;
  c->font = font;
  c->align = align;
  return c;
}

QList<TqrControl*> TqrBand::controls() const { return findChildren<TqrControl*>(Qt::FindDirectChildrenOnly); }

// ---- the base form ------------------------------------------------------------

TqrReportForm::TqrReportForm(Tdm& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  setObjectName(QStringLiteral("qrReportForm"));
  setWindowTitle(QStringLiteral("Report Form"));
  setFont(qrFont(9.75));  // 13 pixels high
  QRBand1 = addBand(TqrBand::Kind::PageHeader, QStringLiteral("QRBand1"), 80);
  vyxlCompName = QRBand1->add(TqrControl::Kind::Label, QStringLiteral("vyxlCompName"), QString(),
                              {0, 0, 300, 22}, qrFont(14, true));
  vyxlCompName->autoSize = true;
  vyxlCompName->stretch = true;  // a long company name wraps within the page
  vyxlPrintedDate = QRBand1->add(TqrControl::Kind::Label, QStringLiteral("vyxlPrintedDate"),
                                 QStringLiteral("Printed Date :"), {0, 26, 90, 16}, qrFont(10));
  QRSysData1 = QRBand1->add(TqrControl::Kind::SysDate, QStringLiteral("QRSysData1"), QString(),
                            {92, 26, 200, 16}, qrFont(10));
  vyxlTitle = QRBand1->add(TqrControl::Kind::Label, QStringLiteral("vyxlTitle"), QString(),
                           {0, 46, bandWidth(), 20}, qrFont(12, true), QrAlign::Center);
  QRShape1 = QRBand1->add(TqrControl::Kind::Line, QStringLiteral("QRShape1"), QString(), {0, 74, bandWidth(), 0},
                          qrFont(10));
  QRBand2 = addBand(TqrBand::Kind::Detail, QStringLiteral("QRBand2"), 16);
  QRBand3 = addBand(TqrBand::Kind::PageFooter, QStringLiteral("QRBand3"), 22);
  QRSysData2 = QRBand3->add(TqrControl::Kind::SysPageNumber, QStringLiteral("QRSysData2"), QString(),
                            {0, 4, bandWidth(), 16}, qrFont(10), QrAlign::Center);
  QRBand1->beforePrint = [this](bool& print) { QRBand1BeforePrint(print); };
  qzLng = new TvelLanguage(dm.settings(), dm.errors(), this);
  qzLng->setObjectName(QStringLiteral("qzLng"));
  qzLng->CreateDefaultLanguageFile = false;
  qzLng->ComponentExt = QStringLiteral("vyx");
}

TqrReportForm::~TqrReportForm() = default;

const Globini& TqrReportForm::settings() const { return dm_.settings(); }

TqrBand* TqrReportForm::addBand(TqrBand::Kind kind, const QString& name, double height) {
  auto* b = new TqrBand(kind, name, this);
  b->height = height;
  bands << b;
  return b;
}

void TqrReportForm::setLandscape(bool on) {
  if (on != landscape()) std::swap(pageWidth, pageHeight);
  // Controls that span the band follow its new width.
  for (TqrControl* c : {vyxlTitle, QRShape1, QRSysData2}) c->rect.setWidth(bandWidth());
}

void TqrReportForm::FormCreate() {
  // The report's labels are no widgets: the language component sets their
  // "caption" properties by name, as it sets the widgets' captions.
  qzLng->LoadLanguage(this);
}

void TqrReportForm::qrreportBeforePrint() {
  dm_.ReadSettings();
  vyxlCompName->caption = dm_.settings().ReportCompanyName;
}

void TqrReportForm::QRBand1BeforePrint(bool&) {
  vyxlCompName->caption = dm_.settings().ReportCompanyName;
  vyxlTitle->caption = dm_.settings().ReportTitle;
}

void TqrReportForm::FormKeyDown(int key) {
  if (key == Qt::Key_F8) qzLng->EditLanguage(this);
}

QString TqrReportForm::fieldText(const TqrControl& c, const QrRow& row) const {
  const QVariant v = row.value(c.field);
  if (v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
      const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
      plat::FormatSettings fs;
      fs.shortDateFormat = dm_.settings().ShortDateFormat.toStdString();
      const QString mask = c.mask.isEmpty() ? QStringLiteral("c") : c.mask;
      return q8(plat::formatDateTime(mask.toStdString(), toDayCount(dt), fs));
    }
    case QMetaType::Double:
    case QMetaType::Float:
      return q8(plat::formatDecimal(v.toDouble(), 0, 2));
    default:
      if (v.metaType() == QMetaType::fromType<QrDecimal>()) {
        const QString text = v.value<QrDecimal>().text;
        return decimalShown(text).value_or(text);
      }
      return v.toString();
  }
}

// Lays out the bands of one generation.
class QrLayout {
 public:
  explicit QrLayout(TqrReportForm& f) : f_(f) {
    for (TqrBand* b : f.bands) {
      if (b->kind == TqrBand::Kind::PageHeader && !header_) header_ = b;
      if (b->kind == TqrBand::Kind::PageFooter && !footer_) footer_ = b;
      if (b->kind == TqrBand::Kind::Detail && !detail_) detail_ = b;
      if (b->kind == TqrBand::Kind::GroupHeader) groups_ << b;
    }
  }

  std::vector<QrPage> run() {
    const QrDataSet& rows = f_.dataSet;
    newPage(false);
    QStringList keys;
    for (size_t i = 0; i < rows.size(); ++i) {
      row_ = &rows[i];
      QStringList now;
      for (TqrBand* g : groups_) now << row_->value(g->expression).toString();
      int changed = 0;
      if (i > 0) {
        while (changed < groups_.size() && keys[changed] == now[changed]) ++changed;
        row_ = &rows[i - 1];
        for (int g = groups_.size() - 1; g >= changed; --g) {
          open_ = g;  // a page begun by a closing footer repeats only the outer headers
          printBand(groups_[g]->footer);
        }
        row_ = &rows[i];
      }
      keys = now;
      for (int g = changed; g < groups_.size(); ++g) {
        open_ = g;
        printBand(groups_[g]);
      }
      open_ = groups_.size();
      ++detailNo_;
      printBand(detail_);
    }
    if (!rows.empty()) {
      atEnd_ = true;
      for (int g = groups_.size() - 1; g >= 0; --g) {
        open_ = g;
        printBand(groups_[g]->footer);
      }
    }
    finishPage();
    return std::move(pages_);
  }

  bool atEnd() const { return atEnd_; }
  const QrRow* row() const { return row_; }

 private:
  double limit() const {
    return f_.pageHeight - f_.marginBottom - (footer_ ? footer_->height : 0);
  }

  void finishPage() {
    if (footer_) place(measure(footer_), f_.pageHeight - f_.marginBottom - footer_->height);
    pages_.push_back(std::move(page_));
    page_ = {};
  }

  void newPage(bool continuation) {
    if (started_) finishPage();
    started_ = true;
    ++pageNo_;
    y_ = f_.marginTop;
    if (header_) printBand(header_);
    top_ = y_;
    if (continuation)
      for (int g = 0; g < open_ && g < groups_.size(); ++g)
        if (groups_[g]->reprintOnNewPage) printBand(groups_[g]);
  }

  // One control as it prints this time: its text, how far its box grows
  // to hold the text and how far it moves down below others that grew.
  struct Placed {
    TqrControl* c;
    QString text;
    double width = 0;
    double grow = 0;
    double shift = 0;
    double dx = 0;         // moved right by a label before it that widened
    qsizetype lines = 1;   // of a growing text
    bool fitted = false;   // a label whose text did not fit its box
  };

  static bool grows(const TqrControl& c) { return c.stretch || c.kind == TqrControl::Kind::DataField; }

  std::vector<Placed> measure(TqrBand* b) const {
    std::vector<Placed> out;
    for (TqrControl* c : b->controls()) {
      if (!c->enabled) continue;
      Placed p{c, {}, c->autoSize ? f_.bandWidth() - c->rect.left() : c->rect.width()};
      if (c->kind != TqrControl::Kind::Line) {
        p.text = textOf(*c);
        if (c->onPrint) c->onPrint(p.text);
        p.text = qrPrintable(p.text);
        if (c->autoSize) p.width = std::min(p.width, QFontMetricsF(c->font).horizontalAdvance(p.text) + 2);
      }
      if (grows(*c) && !p.text.isEmpty()) {
        p.lines = qrWrapLines(p.text, c->font, p.width).size();
        p.grow = std::max(0.0, double(p.lines) * qrLineHeight(c->font) - c->rect.height());
      }
      out.push_back(std::move(p));
    }
    fitLabels(out);
    std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.c->rect.top() < b.c->rect.top(); });
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (out[j].grow + out[j].shift > 0 && out[j].c->rect.bottom() <= out[i].c->rect.top() + 0.01)
          out[i].shift = std::max(out[i].shift, out[j].shift + out[j].grow);
    return out;
  }

  // A label whose text does not fit its box (a caption from a language
  // file) shows whole. A box of one line widens into the room its line
  // leaves before the band's right edge, and the controls right of it on its
  // line move along; what still does not fit, and the text of a box made for
  // several lines, wraps, and the band grows.
  void fitLabels(std::vector<Placed>& out) const {
    std::vector<size_t> labels;
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i].c->kind == TqrControl::Kind::Label && !out[i].c->autoSize && !out[i].text.isEmpty()) labels.push_back(i);
    std::stable_sort(labels.begin(), labels.end(),
                     [&](size_t a, size_t b) { return out[a].c->rect.left() < out[b].c->rect.left(); });
    for (size_t i : labels) {
      Placed& p = out[i];
      const TqrControl& c = *p.c;
      const QFontMetricsF fm(c.font);
      double need = 0;
      for (const QString& line : p.text.split(QLatin1Char('\n'))) need = std::max(need, fm.horizontalAdvance(line));
      if (need <= p.width + 0.01) continue;
      if (c.rect.height() < 2 * qrLineHeight(c.font)) {
        std::vector<size_t> after;
        double rightmost = c.rect.left() + p.dx + p.width;
        for (size_t j = 0; j < out.size(); ++j) {
          const QRectF& r = out[j].c->rect;
          if (j == i || r.left() < c.rect.right() - 0.5 || r.top() >= c.rect.bottom() || r.bottom() <= c.rect.top())
            continue;
          after.push_back(j);
          rightmost = std::max(rightmost, r.left() + out[j].dx + out[j].width);
        }
        const double widen = std::clamp(need - p.width, 0.0, std::max(0.0, f_.bandWidth() - rightmost));
        p.width += widen;
        for (size_t j : after) out[j].dx += widen;
      }
      p.fitted = true;
      p.lines = qrWrapLines(p.text, c.font, p.width).size();
      p.grow = std::max(0.0, double(p.lines) * qrLineHeight(c.font) - c.rect.height());
    }
  }

  static double heightOf(const TqrBand* b, const std::vector<Placed>& placed) {
    double extra = 0;
    for (const Placed& p : placed) extra = std::max(extra, p.shift + p.grow);
    return b->height + extra;
  }

  void printBand(TqrBand* b) {
    if (!b) return;
    bool print = true;
    if (b->beforePrint) b->beforePrint(print);
    if (!print) return;
    std::vector<Placed> placed = measure(b);
    if (b->kind != TqrBand::Kind::PageHeader) {
      const int page = pageNo_;
      if (b->forceNewPage && y_ > top_) {
        const int open = open_;
        open_ = 0;  // a page forced by a closing band repeats no group header
        newPage(true);
        open_ = open;
      } else if (y_ + heightOf(b, placed) > limit() && y_ > top_) {
        newPage(true);
      }
      if (pageNo_ != page) placed = measure(b);
    }
    place(placed, y_);
    y_ += heightOf(b, placed);
    if (b->afterPrint) b->afterPrint();
  }

  void place(const std::vector<Placed>& placed, double top) {
    for (const Placed& p : placed) {
      const TqrControl* c = p.c;
      QRectF r = c->rect.translated(f_.marginLeft + p.dx, top + p.shift);
      if (c->kind == TqrControl::Kind::Line) {
        page_.lines.push_back(QLineF(r.left(), r.top(), r.right(), r.top()));
        continue;
      }
      if (p.text.isEmpty()) continue;
      r.setWidth(p.width);
      r.setHeight(r.height() + p.grow);
      QrTextItem item{r, p.text, c->font, c->align};
      item.grows = grows(*c) || p.fitted;
      // A growing box, or a label two lines high, breaks its text into lines.
      if (item.grows)
        item.wrap = p.lines > 1;
      else if (c->kind == TqrControl::Kind::Label && r.height() >= 2 * c->font.pixelSize())
        item.wrap = p.text.contains(QLatin1Char('\n')) || qrWrapLines(p.text, c->font, r.width()).size() > 1;
      if (c->kind == TqrControl::Kind::DataField)
        item.number = c->caption.isEmpty() && row_ && isNumberValue(row_->value(c->field));
      else if (c->kind == TqrControl::Kind::Label)
        item.number = c->number;
      page_.texts.push_back(std::move(item));
    }
  }

  QString textOf(const TqrControl& c) const {
    const Globini& g = f_.settings();
    plat::FormatSettings fs;
    fs.shortDateFormat = g.ShortDateFormat.toStdString();
    switch (c.kind) {
      case TqrControl::Kind::Label:
        return c.caption;
      case TqrControl::Kind::DataField:
        return row_ ? c.caption + f_.fieldText(c, *row_) : c.caption;
      case TqrControl::Kind::SysDate:
        return c.caption + q8(plat::formatDateTime("ddddd", toDayCount(f_.now()), fs));
      case TqrControl::Kind::SysDateTime:
        return c.caption + q8(plat::formatDateTime("ddddd hh:nn:ss", toDayCount(f_.now()), fs));
      case TqrControl::Kind::SysPageNumber:
        return c.caption + QString::number(pageNo_);
      case TqrControl::Kind::SysDetailNo:
        return c.caption + QString::number(detailNo_);
      case TqrControl::Kind::Line:
        break;
    }
    return {};
  }

  TqrReportForm& f_;
  TqrBand* header_ = nullptr;
  TqrBand* footer_ = nullptr;
  TqrBand* detail_ = nullptr;
  QList<TqrBand*> groups_;
  std::vector<QrPage> pages_;
  QrPage page_;
  const QrRow* row_ = nullptr;
  bool started_ = false;
  bool atEnd_ = false;
  int open_ = 0;  // group headers open at this moment (outer first)
  int pageNo_ = 0;
  int detailNo_ = 0;
  double y_ = 0;
  double top_ = 0;
};

const QrRow* TqrReportForm::currentRow() const { return layout_ ? layout_->row() : nullptr; }
bool TqrReportForm::dataSetAtEnd() const { return layout_ && layout_->atEnd(); }

std::vector<QrPage> TqrReportForm::generate() {
  qrreportBeforePrint();
  QrLayout layout(*this);
  layout_ = &layout;
  struct Clear {
    QrLayout*& l;
    ~Clear() { l = nullptr; }
  } clear{layout_};
  std::vector<QrPage> pages = layout.run();
  if (afterPrint) afterPrint();
  return pages;
}

void TqrReportForm::renderPage(const QrPage& page, QPainter& p, double scale) const {
  p.save();
  p.scale(scale, scale);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QPen(Qt::black, 1));
  for (const QLineF& l : page.lines) p.drawLine(l);
  for (const QrTextItem& t : page.texts) {
    p.setFont(t.font);
    if (!t.wrap) {
      p.drawText(t.rect, qtAlign(t.align) | Qt::AlignTop | Qt::TextSingleLine, t.text);
      continue;
    }
    const double step = qrLineHeight(t.font);
    QRectF line(t.rect.left(), t.rect.top(), t.rect.width(), step);
    for (const QString& text : qrWrapLines(t.text, t.font, t.rect.width())) {
      p.drawText(line, qtAlign(t.align) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
      line.translate(0, step);
    }
  }
  p.restore();
}

QImage TqrReportForm::pageImage(const QrPage& page, double scale) const {
  QImage img(static_cast<int>(std::ceil(pageWidth * scale)), static_cast<int>(std::ceil(pageHeight * scale)),
             QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  renderPage(page, p, scale);
  return img;
}

// ---- database road ------------------------------------------------------------

QrDataSet openQuery(Tdm& dm, const QString& sql, const QVariantList& args, const QStringList& decimals) {
  // Code that asks a decimal for its text gets it.
  static const bool decimalText =
      QMetaType::registerConverter<QrDecimal, QString>([](const QrDecimal& d) { return d.text; });
  (void)decimalText;
  QSqlQuery q(dm.QZIBDB());
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw DbError(q.lastError().text().toStdString());
  for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
  if (!q.exec()) throw DbError(q.lastError().text().toStdString());
  QrDataSet rows;
  const QSqlRecord rec = q.record();
  QStringList names;
  QList<bool> exact;
  for (int c = 0; c < rec.count(); ++c) {
    names << rec.fieldName(c).toUpper();
    exact << decimals.contains(names.back(), Qt::CaseInsensitive);
  }
  while (q.next()) {
    QrRow row{names, {}};
    for (int c = 0; c < rec.count(); ++c) {
      const QVariant v = q.value(c);
      row.values << (exact[c] && !v.isNull() ? QVariant::fromValue(QrDecimal{v.toString().trimmed()}) : v);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void runReport(Tdm& dm, TqrReportForm& form, ReportUi& ui, QWidget* parent, const std::function<void()>& openQuery) {
  try {
    TxScope tx(dm.QZIBTrans());  // a transaction someone else started is left alone
    openQuery();
    ui.preview(form, parent);
    tx.commit();
  } catch (const std::exception& e) {
    ui.showError(parent, QString::fromUtf8(e.what()));
  }
}

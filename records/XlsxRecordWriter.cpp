#include "records/XlsxRecordWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xlsxwriter.h>

#include "app/Texts.h"
#include "files/AtomicFile.h"
#include "platform/Files.h"
#include "records/CountRecord.h"
#include "records/FastFormat.h"

namespace tarvo {

namespace {

using namespace fastfmt;

constexpr int COLUMNS = 12;
const double kWidths[COLUMNS] = {10, 20, 30, 10, 10, 10, 10, 5, 10, 5, 10, 10};

// "%c\n" of a device letter: a zero byte ends the text there, as in a C string, so
// the cell stays empty; other bytes that are not printable ASCII would make the
// sheet's XML invalid and show as '?'.
char* putLetter(char* p, char c) {
  if (c == 0) return p;
  *p++ = (c >= 0x20 && c < 0x7F) ? c : '?';
  *p++ = '\n';
  return p;
}

int64_t clampedSum(int64_t in, int64_t out) { return in > out ? in - out : 0; }

// The twelve cell texts of a record, each NUL-terminated in `buf`; cell[c] points at column c.
struct RowBuffer {
  char buf[12 * 64 + 4 * MAX_FIXED];
  const char* cell[COLUMNS];
};

void formatRow(const CountRecord& r, int func, const char* label, const char* reliable, const char* uncertain,
               RowBuffer& row) {
  char* p = row.buf;
  auto next = [&](int column, char* start) {
    *p++ = '\0';
    row.cell[column] = start;
  };
  char* s = p;
  p = putInt(p, r.id);
  next(0, s);
  row.cell[1] = label;
  s = p;
  p = putInt(p, r.fullYear(), 4);
  *p++ = '-';
  p = putInt(p, r.month, 2);
  *p++ = '-';
  p = putInt(p, r.day, 2);
  *p++ = ' ';
  p = putInt(p, r.hour, 2);
  *p++ = ':';
  p = putInt(p, r.minute, 2);
  *p++ = ':';
  p = putInt(p, r.second, 2);
  *p++ = '\n';
  next(2, s);
  switch (countKind(r.type, func)) {
    case CountKind::Paired:
      s = p;
      p = putInt(p, highHalf(r.inCount));
      *p++ = '(';
      p = putInt(p, lowHalf(r.inCount));
      *p++ = ')';
      next(3, s);
      s = p;
      p = putInt(p, highHalf(r.outCount));
      *p++ = '(';
      p = putInt(p, lowHalf(r.outCount));
      *p++ = ')';
      next(4, s);
      s = p;
      p = putInt(p, clampedSum(lowHalf(r.inCount), lowHalf(r.outCount)));
      next(5, s);
      break;
    case CountKind::FrontBack:
      s = p;
      p = putText(p, "FrontIn-", 8);
      p = putInt(p, highHalf(r.inCount));
      p = putText(p, " BackiN-", 8);
      p = putInt(p, lowHalf(r.inCount));
      next(3, s);
      s = p;
      p = putText(p, "FrontOut-", 9);
      p = putInt(p, highHalf(r.outCount));
      p = putText(p, " BackOut-", 9);
      p = putInt(p, lowHalf(r.outCount));
      next(4, s);
      s = p;
      p = putText(p, "FrontTotal-", 11);
      p = putInt(p, clampedSum(highHalf(r.inCount), highHalf(r.outCount)));
      p = putText(p, " BackTotal-", 11);
      p = putInt(p, clampedSum(lowHalf(r.inCount), lowHalf(r.outCount)));
      next(5, s);
      break;
    case CountKind::Single:
      s = p;
      p = putInt(p, r.inCount);
      next(3, s);
      s = p;
      p = putInt(p, r.outCount);
      next(4, s);
      s = p;
      p = putInt(p, clampedSum(r.inCount, r.outCount));
      next(5, s);
      break;
  }
  // The workbook keeps the degrees in double precision.
  s = p;
  p = putFixed6(p, r.longitudeDegrees());
  *p++ = '\n';
  next(6, s);
  s = p;
  p = putLetter(p, r.longitudeHemisphere);
  next(7, s);
  s = p;
  p = putFixed6(p, r.latitudeDegrees());
  *p++ = '\n';
  next(8, s);
  s = p;
  p = putLetter(p, r.latitudeHemisphere);
  next(9, s);
  s = p;
  p = putFixed6(p, r.speed);
  next(10, s);
  row.cell[11] = r.reliable() ? reliable : uncertain;
}

// A spreadsheet shows at most this many significant digits of a number.
constexpr int MAX_SHOWN_DIGITS = 15;
constexpr int MAX_DECIMALS = 15;

// The number format that shows `decimals` places: "0", "0.0" … "0.000000" …
std::string decimalsFormat(int decimals) {
  std::string f = "0";
  if (decimals > 0) f.append(1, '.').append(static_cast<size_t>(decimals), '0');
  return f;
}

// A type without a name shows its code.
struct UnknownLabel {
  char text[8];
  const char* of(int type) {
    *putInt(text, type) = '\0';
    return text;
  }
};

// The zip's end record must close the file: a save cut short by a full disk lacks it.
bool endsLikeZip(platform::File f) {
  const int64_t size = platform::sizeOf(f);
  if (size < 22) return false;
  unsigned char tail[22];
  size_t got = 0;
  if (platform::readAt(f, size - 22, tail, sizeof tail, got) != 0 || got != sizeof tail) return false;
  return tail[0] == 0x50 && tail[1] == 0x4B && tail[2] == 0x05 && tail[3] == 0x06;
}

// workbook_close frees the workbook whatever happens, but when it fails before the sheet is
// packed it leaves the sheet's row file (a deleted temporary file) open: closed here, so a
// failed download loses neither a descriptor nor the rows' disk space. The file is ours to
// close only while its descriptor still holds that same file.
lxw_error closeWorkbook(lxw_workbook* workbook, lxw_worksheet* sheet) {
  FILE* rows = sheet ? sheet->optimize_tmpfile : nullptr;
  const std::optional<platform::FileIdentity> before = platform::identityOf(rows);
  errno = 0;
  lxw_error e = workbook_close(workbook);
  const int err = errno;
  if (e != LXW_NO_ERROR && before && platform::identityOf(rows) == before) std::fclose(rows);
  errno = err;
  return e;
}

// The library's own failures carry no errno; memory is the one worth telling apart.
int libraryErrno(lxw_error e) { return e == LXW_ERROR_MEMORY_MALLOC_FAILED ? ENOMEM : EIO; }

}  // namespace

namespace {
const char* inLanguage(int language, const char* spanish, const char* chinese, const char* english) {
  return language == 0 ? spanish : language == 2 ? english : chinese;
}
}  // namespace

const char* xlsxHeading(int column, int language) {
  auto pick = [language](const char* es, const char* zh, const char* en) { return inLanguage(language, es, zh, en); };
  switch (column) {
    case 0:
      return pick("Indice metido", "记录编号", "Record Index");
    case 1:
      return pick("Número de registro", "记录类型", "Record Type");
    case 2:
      return pick("Fecha", "记录时间", "Date");
    case 3:
      return pick("Entrada", "进入人数", "In");
    case 4:
      return pick("Salida", "出去人数", "Out");
    case 5:
      return pick("Suma", "总人数", "Sum");
    case 6:
      return pick("Longitud", "经度", "Longitude");
    case 7:
      return pick("Longitud direccion", "经度方向", "Longitude Direction");
    case 8:
      return pick("Latitud", "纬度", "Latitude");
    case 9:
      return pick("Latitud direccion", "纬度方向", "Latitude Direction");
    case 10:
      return pick("Velocidad(km/h)", "速度(km/h)", "Speed(km/h)");
    default:
      return pick("Fiabilidad", "数据可靠性", "Reliability");
  }
}

const char* xlsxReliabilityWord(bool reliable, int language) {
  return reliable ? inLanguage(language, "Confiabilidad", "可靠", "Trustiness")
                  : inLanguage(language, "Incertidumbre", "不可靠", "Uncertainty");
}

struct XlsxRecordWriter::Impl {
  explicit Impl(std::string path) : file(std::move(path)) {}
  // A workbook never closed is freed without writing it: closing would pack every row first.
  ~Impl() {
    if (!workbook) return;
    if (sheet && sheet->optimize_tmpfile) {
      std::fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(workbook);
  }
  AtomicFile file;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* cellFormat = nullptr;
  lxw_format* numberFormats[MAX_DECIMALS + 1] = {};
  bool used = false;

  // Wrapped and centred like every cell, showing `decimals` places; made when first needed.
  lxw_format* numberFormat(int decimals) {
    lxw_format*& f = numberFormats[decimals];
    if (!f && (f = workbook_add_format(workbook))) {
      format_set_text_wrap(f);
      format_set_align(f, LXW_ALIGN_CENTER);
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
      format_set_num_format(f, decimalsFormat(decimals).c_str());
    }
    return f;
  }
  // A text that is a plain number goes in as that number, as a spreadsheet program takes
  // it when typed; every other text as it is.
  lxw_error writeCell(lxw_row_t row, lxw_col_t column, const char* text) {
    if (text[0] == '\0') return worksheet_write_blank(sheet, row, column, cellFormat);
    double value;
    int decimals;
    lxw_format* f;
    if (xlsxPlainNumber(text, value, decimals) && (f = numberFormat(decimals)))
      return worksheet_write_number(sheet, row, column, value, f);
    return worksheet_write_string(sheet, row, column, text, cellFormat);
  }
};

XlsxRecordWriter::XlsxRecordWriter(std::string path) : impl_(std::make_unique<Impl>(std::move(path))) {
  if (!impl_->file.opened()) {
    setUp_.status = RecordWriteResult::Status::WriteFailed;
    setUp_.error = impl_->file.errorCode();
    setUp_.detail = impl_->file.errorText();
    return;
  }
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  impl_->workbook = workbook_new_opt(impl_->file.partialPath().c_str(), &options);
  if (impl_->workbook) {
    impl_->sheet = workbook_add_worksheet(impl_->workbook, pickText("Historial de conteo", "记录数据", "Record"));
    impl_->cellFormat = workbook_add_format(impl_->workbook);
  }
  if (!impl_->sheet || !impl_->cellFormat) {
    setUp_.status = RecordWriteResult::Status::CreateFailed;
    setUp_.detail = "workbook not created";
    return;
  }
  format_set_text_wrap(impl_->cellFormat);
  format_set_align(impl_->cellFormat, LXW_ALIGN_CENTER);
  format_set_align(impl_->cellFormat, LXW_ALIGN_VERTICAL_CENTER);
}

XlsxRecordWriter::~XlsxRecordWriter() = default;

RecordWriteResult XlsxRecordWriter::write(ByteView payload, int32_t recordNum, const RecordWriteOptions& options) {
  RecordWriteResult result = setUp_;
  if (!result.ok()) return result;
  if (impl_->used) {
    result.status = RecordWriteResult::Status::WriteFailed;
    result.detail = "workbook already written";
    return result;
  }
  impl_->used = true;
  result.recordsExpected = recordNum > 0 ? static_cast<size_t>(recordNum) : 0;
  const size_t count = wholeRecords(payload, recordNum);
  lxw_worksheet* ws = impl_->sheet;
  lxw_format* f = impl_->cellFormat;
  lxw_error err = LXW_NO_ERROR;
  auto check = [&](lxw_error e) {
    if (e != LXW_NO_ERROR && err == LXW_NO_ERROR) err = e;
  };

  // Constant-memory mode writes rows in order: widths first, the title merge before row 2.
  for (int c = 0; c < COLUMNS; ++c)
    check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), kWidths[c], nullptr));
  check(worksheet_merge_range(ws, 0, 0, 0, COLUMNS - 1,
                              pickText("Estadisticas sobre el numero de datos de la grabacion", "人数统计记录数据",
                                       "Statistics on the number of recording data"),
                              f));
  for (int c = 0; c < COLUMNS; ++c)
    check(worksheet_write_string(ws, 1, static_cast<lxw_col_t>(c), xlsxHeading(c, languageId()), f));

  const char* reliable = xlsxReliabilityWord(true, languageId());
  const char* uncertain = xlsxReliabilityWord(false, languageId());
  RowBuffer row;
  UnknownLabel unknown;
  for (size_t i = 0; i < count && err == LXW_NO_ERROR; ++i) {
    const int r = static_cast<int>(i) + XLSX_FIRST_RECORD_ROW;
    if (options.stopped(i)) {
      result.status = RecordWriteResult::Status::Abandoned;
      return result;  // the workbook is discarded with the writer, the partial removed
    }
    if (options.progress) options.progress(r);
    CountRecord rec = recordAt(payload, i);
    const char* label = RecordTypeTable::label(rec.type);
    formatRow(rec, options.func, label ? label : unknown.of(rec.type), reliable, uncertain, row);
    for (int c = 0; c < COLUMNS; ++c)
      check(impl_->writeCell(static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c), row.cell[c]));
  }

  // Rows already written went to a temporary file whose write errors the library does not report.
  errno = 0;
  if (err == LXW_NO_ERROR && ws->optimize_tmpfile &&
      (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile)))
    impl_->file.fail(errno);
  if (err != LXW_NO_ERROR) impl_->file.fail(libraryErrno(err));
  // The workbook is packed into the file only now, by the library's own opening of it.
  impl_->file.lendPartial();
  lxw_error closed = closeWorkbook(impl_->workbook, impl_->sheet);
  impl_->workbook = nullptr;
  impl_->file.reclaimPartial();
  if (closed != LXW_NO_ERROR) impl_->file.fail(errno ? errno : libraryErrno(closed));
  if (!impl_->file.commit(endsLikeZip)) {
    result.status = RecordWriteResult::Status::WriteFailed;
    result.error = impl_->file.errorCode();
    result.detail = impl_->file.errorText();
    return result;
  }
  result.recordsWritten = count;
  return result;
}

bool xlsxPlainNumber(const char* text, double& value, int& decimals) {
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  // No leading zero ("007" would lose them), at least one digit before any point.
  if (p[0] < '0' || p[0] > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return false;
  int digits = 0, significant = 0;
  bool nonZero = false;
  int64_t whole = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    nonZero = nonZero || *p != '0';
    if (nonZero) ++significant;
    if (significant <= MAX_SHOWN_DIGITS) whole = whole * 10 + (*p - '0');
  }
  decimals = 0;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++decimals) {
      nonZero = nonZero || *p != '0';
      if (nonZero) ++significant;
    }
    if (decimals == 0) return false;
  }
  // Beyond what a sheet shows, and a negative zero (shown without its sign), stay text.
  if (*p != '\0' || significant > MAX_SHOWN_DIGITS || decimals > MAX_DECIMALS || (negative && !nonZero)) return false;
  value = decimals ? std::strtod(text, nullptr) : static_cast<double>(negative ? -whole : whole);
  return true;
}

XlsxRowTexts xlsxRowTexts(ByteView record, int func) {
  CountRecord rec = CountRecord::decode(record);
  RowBuffer row;
  UnknownLabel unknown;
  const char* label = RecordTypeTable::label(rec.type);
  formatRow(rec, func, label ? label : unknown.of(rec.type), xlsxReliabilityWord(true, languageId()),
            xlsxReliabilityWord(false, languageId()), row);
  XlsxRowTexts out;
  for (int c = 0; c < COLUMNS; ++c) out.cells[c] = row.cell[c];
  return out;
}

RecordWriteResult writeXlsxRecords(const std::string& path, ByteView payload, int32_t recordNum,
                                   const RecordWriteOptions& options) {
  XlsxRecordWriter writer(path);
  if (!writer.setUp().ok()) return writer.setUp();
  return writer.write(payload, recordNum, options);
}

}  // namespace tarvo

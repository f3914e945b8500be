// Counting records: decoding, the text file's lines in each language and the workbook's row texts.
// The first byte picks the language and Func, the second the announced record count.
#include <cstdint>
#include <string>

#include "app/Texts.h"
#include "records/CountRecord.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  setLanguageId(data[0] % 4);  // 3 is read as Chinese
  RecordWriteOptions o;
  o.func = (data[0] >> 2) & 1;
  int32_t announced = static_cast<int8_t>(data[1]);  // negative counts too
  ByteView payload(data + 2, size - 2);

  size_t whole = wholeRecords(payload, announced);
  if (whole * CountRecord::SIZE > payload.size) __builtin_trap();
  if (announced <= 0 && whole != 0) __builtin_trap();

  std::string out;
  formatTextRecords(payload, announced, o, out);
  for (size_t i = 0; i <= payload.size / CountRecord::SIZE; ++i) {
    CountRecord r = recordAt(payload, i);
    RecordTypeTable::label(r.type);
    RecordTypeTable::word(r.type);
    countKind(r.type, o.func);
    r.latitudeDegrees();
    r.longitudeDegrees();
    if (i < whole) {
      xlsxRowTexts(ByteView(payload.data + CountRecord::SIZE * i, CountRecord::SIZE), o.func);
      // The simulator's encoder and the client's decoder agree on every field it writes.
      CountRecord back = CountRecord::decode(ByteView(r.encode()));
      if (back.id != r.id || back.type != r.type || back.year != r.year || back.month != r.month || back.day != r.day ||
          back.hour != r.hour || back.minute != r.minute || back.second != r.second || back.validity != r.validity ||
          back.inCount != r.inCount || back.outCount != r.outCount || back.latitudeHemisphere != r.latitudeHemisphere ||
          back.longitudeHemisphere != r.longitudeHemisphere)
        __builtin_trap();
    }
  }
  // A short tail decodes with its missing fields zero.
  xlsxRowTexts(payload, o.func);
  return 0;
}

#include <istream>
#include <optional>
#include <utility>

#include "protocol/intel_hex.h"

namespace fileFormat::intelHex {
namespace {

/// Takes records from a stream, character by character.
class RecordReader {
public:
    explicit RecordReader(std::istream& stream) : stream_(stream) {}

    /// Empty when the stream ends before the next record begins.
    std::optional<Record> read() {
        const auto mark = nextCharacter();
        if (!mark) return std::nullopt;
        if (*mark != ':') throw NoRecordMarkFound();

        Record record;
        record.byteCount = number<std::uint8_t>();
        record.address = number<std::uint16_t>();
        record.type = number<std::uint8_t>();
        for (std::size_t index = 0; index < record.byteCount; ++index) {
            record.data[index] = number<std::uint8_t>();
        }
        record.checksum = number<std::uint8_t>();
        // A file may lack its end record, but a record that breaks off is a file cut short.
        if (ended_) throw ParsingError();

        skipLineEnd();
        return record;
    }

private:
    // Peeking first leaves the end of the text marked by `eofbit` alone, so the stream still tests as good.
    std::optional<char> nextCharacter() {
        ended_ = ended_ || stream_.peek() == std::istream::traits_type::eof();
        if (stream_.bad()) throw ParsingError();
        if (ended_) return std::nullopt;
        return static_cast<char>(stream_.get());
    }

    static int digitValue(char digit) {
        if (digit >= '0' && digit <= '9') return digit - '0';
        if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
        if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
        throw InvalidHexChar();
    }

    template <typename Number>
    Number number() {
        int value = 0;
        for (std::size_t digit = 0; digit < 2 * sizeof(Number); ++digit) {
            value = value << 4 | digitValue(nextCharacter().value_or('0'));
        }
        return static_cast<Number>(value);
    }

    void skipLineEnd() {
        auto character = nextCharacter();
        if (character == '\r') character = nextCharacter();
        if (character && *character != '\n') throw BadLineEnd();
    }

    std::istream& stream_;
    bool ended_ = false;
};

}  // namespace

std::istream& operator>>(std::istream& stream, HexFile& file) {
    HexFile result;
    RecordReader reader{stream};
    while (const auto record = reader.read()) {
        if (record->checksum != record->expectedChecksum()) throw InvalidChecksum();
        if (record->type == Record::startSegmentAddress || record->type == Record::startLinearAddress) {
            throw ParsingError();
        }
        result.records.push_back(*record);
        if (record->type == Record::endOfFile) break;
    }
    file = std::move(result);
    return stream;
}

}  // namespace fileFormat::intelHex

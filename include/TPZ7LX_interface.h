/*
 * TPZ7LX_interface: configures TPZ position sensors and reads them through a BiSS master adapter.
 *
 * What a host does
 *     1. TPZ_Open, then TPZ_SetInterface, TPZ_Initialize and TPZ_ReadParams, in the order of calls below.
 *        TPZ_VALUE_CORRECTED is a success too. TPZ_SetInterface with TPZ_INTERFACE_NOT_FOUND or
 *        TPZ_DRIVER_NOT_FOUND: check the adapter and its driver, then call it again. TPZ_ReadParams with
 *        TPZ_SSI_REGISTER_ACCESS, or with a link result where the chip may run SSI or BiSS B: call
 *        TPZ_SwitchToBiss, then TPZ_ReadParams again.
 *     2. Read with TPZ_ReadSens or TPZ_ReadSensCycles; TPZ_FRAMES_LOST delivers valid values too. After
 *        TPZ_COMM_FAILED, call TPZ_ReadParams (TPZ_SwitchToBiss first where the chip may run SSI or BiSS B)
 *        and read again.
 *     3. Change the chip with TPZ_SetParam or TPZ_SetRegister in TPZ_MODE_VERIFY, or with TPZ_WriteParams,
 *        and store it with TPZ_WriteEeprom. A change of protocol (TPZ_PARAM_SSI, TPZ_PARAM_BISS_C, registers
 *        0 and 2) cannot be verified: make it in TPZ_MODE_WRITE; on a line without faults it gives TPZ_OK.
 *        Where a change of protocol, or TPZ_WriteEeprom, gives a link result, the chip may run either
 *        protocol; with TPZ_SWITCH_FAILED it showed the one that it runs. Either way call
 *        TPZ_SwitchToBiss, then TPZ_ReadParams, and repeat the two while either gives a link result; then
 *        make the change again.
 *     4. TPZ_SwitchToBiss with TPZ_SWITCH_FAILED: the chip had no valid stored format and now has a
 *        fallback one, or still shows registers 0 and 2 that are not BiSS C. Call TPZ_ReadParams; where that
 *        gives TPZ_SSI_REGISTER_ACCESS or a link result, call TPZ_SwitchToBiss again; otherwise write the
 *        chip's own format and store it with TPZ_WriteEeprom.
 *     5. Call TPZ_ReadParams again after every TPZ_SetInterface, whatever its result, as it forgets the
 *        sensors; after TPZ_SwitchToBiss; after a change of TPZ_CONFIG_CHAIN_POSITION; after a read that gave
 *        TPZ_COMM_FAILED; and when the chip takes up its stored configuration, as at power-up.
 *     6. TPZ_Close every handle that TPZ_Open gave, whatever the results.
 *
 * Order of calls
 *     TPZ_Open -> TPZ_SetInterface -> TPZ_Initialize -> TPZ_ReadParams -> TPZ_ReadSens ... -> TPZ_Close
 * Reading needs TPZ_ReadParams first: it finds the sensors on the line and learns their frame formats.
 * TPZ_ReadParams reads the chip in BiSS C: a chip that runs SSI or BiSS B needs TPZ_SwitchToBiss before it,
 *     TPZ_Open -> TPZ_SetInterface -> TPZ_Initialize -> TPZ_SwitchToBiss -> TPZ_ReadParams -> ...
 *
 * The image
 *     A handle keeps an image of the chip's 128 registers; parameters are bit fields of it. Beside it, the
 *     handle keeps a record of what each sensor on the line has been told and has shown. The rules:
 *     - Read before you set. A new image is all zeros, which says BiSS B, and TPZ_WriteParams and
 *       TPZ_WriteEeprom write the image as it is.
 *     - Reads follow the record, not the image. Of registers 0 to 15 in bank 0 and of register 64, the record
 *       keeps what the chip acknowledged being written and what it last showed when read; an edit of the
 *       image alone (TPZ_MODE_IMAGE, TPZ_LoadParams) counts once it is written. A write that failed, also one
 *       that the chip refused or was too busy to take, may have reached it or not: until that register is
 *       written or read again, nothing tells what it holds.
 *     - Every write goes first in BiSS C, but to a chip that answered nothing there and runs as it did then,
 *       which goes over SSI frames at once; one table says what each transfer shows. An acknowledgement is
 *       an answer. A refusal, or a chip too busy to answer, is one on the KV2U and KV3U, though SSI or BiSS B
 *       frames read as BiSS C can look like one; on the KV1U it may be silence. Silence, an answer with a bad
 *       CRC and a failure of the adapter show nothing, and a transfer during which the adapter failed fails,
 *       whatever it reported. Where a write fails and the record says, or last said, that the chip runs SSI
 *       or BiSS B, a read of another register asks whether the chip answers; where that leaves it open, one
 *       frame read as the chip's BiSS C frame does, where its frame comes first on the line: a good CRC shows
 *       an answer, a bad one silence only after a refusal that such frames may have made. A chip that shows
 *       no answer is written over SSI frames, which nothing answers.
 *     - A call that wrote over SSI frames gives TPZ_OK only where the chip is then seen on the line: its
 *       frame, where the record gives it, passes with the bits behind the chain, or the line is low behind
 *       the chain, as behind the last sensor, where the chain found is this one sensor; otherwise, as for a
 *       sensor of a longer chain whose frame the record does not give, it gives TPZ_COMM_FAILED. A call
 *       that gives anything but TPZ_OK or TPZ_VALUE_CORRECTED takes nothing that went over SSI frames
 *       unanswered for done, unless the chip showed it later in the same call: those registers are unknown
 *       afterwards. Nothing shows that such a write was taken: through the KV1U, a chip too busy to answer a
 *       write and the read after it, or whose frame does not come first on the line, is taken for silent.
 *     - Through the KV2U and KV3U, the first read after a transfer that the chip did not acknowledge first
 *       runs 14 frames whose data count for nothing: they end the control frame of a chip that the transfer
 *       left waiting, and that could send BiSS C frames whatever the master clocks.
 *     - The configuration is in bank 0. Register 64 selects the bank; the calls that write the configuration
 *       do so in bank 0 and select the host's bank again after, TPZ_ReadParams leaves bank 0 selected, and
 *       TPZ_WriteRegister and TPZ_ReadRegister work in whichever bank is selected.
 *     - Call TPZ_ReadParams again after TPZ_SetInterface, which forgets every sensor; when a chip takes up
 *       its stored configuration, as at power-up after TPZ_WriteEeprom, which the library does not notice
 *       (for a chip in SSI, call TPZ_WriteParams); and after a change of chain position where what
 *       TPZ_ReadParams found of that sensor does not give its frame.
 *     - Reads fail with TPZ_COMM_FAILED, rather than cut a frame that may be another, where the record does
 *       not give the frame: before TPZ_ReadParams; where registers 0, 2 and 3 of the chip, and in SSI
 *       register 5, are not known or may have been changed by a failed write; and on a chain of more than one
 *       sensor, unless this one and every one at a higher chain position, whose frames come first, run BiSS C
 *       with such known registers. Repeat the write, or call TPZ_ReadParams (at the position of a sensor in
 *       SSI, TPZ_SwitchToBiss first); a chip that refuses such a register stays unread.
 *     - One exception: TPZ_SaveMasterConfig, where no chain has been found since the last TPZ_SetInterface
 *       and TPZ_ReadParams' last detection did not fail, lets the handle take it that there is one sensor.
 *       Each read then takes what the record does not know of that sensor's registers from the image as it is
 *       at that read; later edits of the image alone do not change what was taken. An image that
 *       TPZ_ReadParams read before the last TPZ_SetInterface, and not since, describes no sensor of this line
 *       and stands in for nothing.
 *     - TPZ_ReadParams reads in BiSS C. It gives TPZ_SSI_REGISTER_ACCESS once an edit has left the image
 *       saying SSI or BiSS B: any TPZ_SetParam, TPZ_SetRegister of register 0 or 2, TPZ_LoadParams. A new
 *       image says BiSS B. TPZ_SwitchToBiss brings the chip back, and TPZ_ReadParams then works.
 *     - A chip outside BiSS C may answer no write, and no register can be read from it. A write whose
 *       registers change the protocol that the chip runs by the record is checked by reading registers 0 and
 *       2 in BiSS C. What shows a change is the chip's answer: where it acknowledged a change out of BiSS C,
 *       it has made it, and only both registers answering can show otherwise (SSI or BiSS B frames read as
 *       BiSS C may make one read look answered or refused). Otherwise, where either answers, the record
 *       takes what they show, and the call gives TPZ_SWITCH_FAILED where that is another protocol than the
 *       one written; a chip that refused the write itself (KV2U, KV3U) has stayed. Silence shows nothing, as
 *       a line without the sensor is silent too: where the chip neither acknowledged nor answers, registers
 *       0 and 2 are unknown, the call gives the link result, and reads fail until they are read again, as by
 *       TPZ_ReadParams (TPZ_SwitchToBiss first where the chip may run SSI or BiSS B). A chip seen back in
 *       BiSS C is also asked for registers 3 and 5, which tell what it took while nothing could show it. Any
 *       acknowledged write is taken for done: nothing but reading it back shows a chip that does not take
 *       what it acknowledges; one that failed is done where the chip shows every value of it. Registers 0 and
 *       2 go in the order in which the chip can answer both: first one whose write alone keeps the protocol
 *       it runs, else the one that alone takes it to the image's. An SSI frame has no CRC that could show the
 *       library and the chip to disagree.
 *     - Every sensor of a chain must answer TPZ_ReadParams' detection. Where the one right behind the last
 *       found answers register 0, 3, 2 or 64, if only with a refusal, or one further behind answers register
 *       0 or 3, TPZ_ReadParams fails with TPZ_COMM_FAILED. A detection that fails, for this, a refusal or the
 *       adapter, keeps the chain found before, but reads fail until TPZ_ReadParams succeeds; only
 *       TPZ_SetInterface forgets the chain. A sensor that this handle has read or written since the last
 *       TPZ_SetInterface, or one before such a sensor, stays in the chain when it falls silent: with what the
 *       record knows of it where that is outside BiSS C, as after this handle took it there, otherwise
 *       unknown, so that it and the sensors whose frames come after its own are not read until it answers
 *       TPZ_ReadParams again. Behind the last sensor the line gives zeros: detection reads one frame cut as
 *       the sensors found send, and fails with TPZ_COMM_FAILED where a frame fails its CRC or bits follow the
 *       last one, as where a sensor that answers nothing sends its frame before them. Where that frame cannot
 *       be read, as where the record does not give every frame, the chain stands unconfirmed, unless its last
 *       sensor is one kept without answering, which may hide others: then it fails too. Single reads take
 *       the same bits where the master has a data channel to spare (a run of cycles does not); bits there
 *       fail the read with TPZ_COMM_FAILED, and reads fail until TPZ_ReadParams succeeds. A frame that ends
 *       in zeros, as an SSI frame without status bits at position 0, hides what sends before it.
 *
 * Threads
 *     Make one call at a time, across all handles. Nothing is locked and no thread is started; every call
 *     returns when its work is done.
 *
 * Arguments and results
 *     `int` has 32 bits. A register value takes one `int`, of which the low 8 bits count. Pointers stay the
 *     caller's and may be null only where that is said. File names are taken in the ANSI code page on
 *     Windows and as bytes on Linux. Every function returns a TPZ_Result. Beside those listed with it, each
 *     function that takes a handle can give TPZ_INVALID_HANDLE, TPZ_INVALID_VALUE for a null pointer or a
 *     negative count, and TPZ_COMM_FAILED when memory runs out.
 *     "Link results" are TPZ_NO_INTERFACE, TPZ_USB_FAILED, TPZ_MASTER_COMM_FAILED, TPZ_COMM_FAILED,
 *     TPZ_FRAME_RATE_TOO_HIGH and TPZ_REGISTER_COMM_FAILED.
 */
#ifndef TPZ7LX_INTERFACE_H
#define TPZ7LX_INTERFACE_H

#if defined(_WIN32)
#define TPZ_API
#define TPZ_CALL __cdecl
#else
#define TPZ_API __attribute__((visibility("default")))
#define TPZ_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum TPZ_Result {
    TPZ_OK = 0,
    TPZ_INVALID_HANDLE = 1,
    TPZ_DRIVER_NOT_FOUND = 2,    /* The D2XX library cannot be loaded. */
    TPZ_INTERFACE_NOT_FOUND = 3, /* No adapter, one that another handle holds, no libusb, or no master. */
    TPZ_INVALID_INTERFACE = 4,
    TPZ_INVALID_INDEX = 5, /* An index, parameter id or mode out of range. */
    TPZ_INVALID_ADDRESS = 6,
    TPZ_INVALID_VALUE = 7, /* A value or count out of range, or a null pointer. */
    TPZ_USB_FAILED = 8,
    TPZ_FILE_NOT_FOUND = 9,
    TPZ_INVALID_FILE = 10,
    TPZ_VERIFY_FAILED = 11, /* A register read back differs from what was written. */
    TPZ_MASTER_COMM_FAILED = 12,
    TPZ_COMM_FAILED = 13, /* A bad CRC, a time-out, and every failure without a code of its own. */
    TPZ_UNSUPPORTED_MASTER = 15,
    TPZ_NO_INTERFACE = 16,
    TPZ_SSI_REGISTER_ACCESS = 17, /* No register reads while the chip is taken to run SSI or BiSS B. */
    TPZ_SWITCH_FAILED = 18,
    TPZ_REPEATED_DATA_DIFFER = 19,
    TPZ_VALUE_CORRECTED = 21, /* Reserved bits were cleared; the image holds the corrected value. */
    TPZ_FRAMES_LOST = 22,     /* All values are valid, but they are not of consecutive frames. */
    TPZ_FRAME_RATE_TOO_HIGH = 23,
    TPZ_FILE_NOT_WRITTEN = 24,
    TPZ_REGISTER_COMM_FAILED = 25 /* The chip refused a register access, as for a register that it lacks,
                                   * or a transfer broke off short; the KV1U also gives it where nothing
                                   * answers a write. A link result: after a change of protocol, see
                                   * "What a host does". */
};

enum TPZ_Interface {
    TPZ_INTERFACE_NONE = 0,
    TPZ_INTERFACE_KV1U = 4, /* Through the D2XX library; reads chains of three sensors at most. */
    TPZ_INTERFACE_KV2U = 5, /* Through libusb. */
    TPZ_INTERFACE_KV3U = 6  /* Through libusb. */
};

/* How far TPZ_SetParam and TPZ_SetRegister carry a value. */
enum TPZ_Mode {
    TPZ_MODE_IMAGE = 0, /* Into the image only; needs no interface. */
    TPZ_MODE_WRITE = 1, /* Also to the chip. */
    TPZ_MODE_VERIFY = 2 /* Also to the chip, and read back. */
};

/* Configuration slots. A host may write every slot, 0 to 10, and reads back what it wrote until the library
 * writes the slot again. The library fills slots 0, 1 and 7 to 9 at TPZ_Open; 2 and 3 at each
 * TPZ_SetInterface that opens an adapter; 4 and 5 whenever it sets the master up to receive the chip's
 * frame: at such a TPZ_SetInterface, at TPZ_SaveMasterConfig, at the first read after anything changed, and
 * where a call checks the chip's frame. Slots 2 and 3 tell the library what master it has: what a host
 * writes there counts until the next TPZ_SetInterface. The others are settings. */
enum TPZ_Config {
    TPZ_CONFIG_D2XX_PRESENT = 0,        /* 1 when the D2XX library could be loaded at TPZ_Open. */
    TPZ_CONFIG_PORT_DRIVER_PRESENT = 1, /* The same for the parallel-port driver. */
    TPZ_CONFIG_MASTER_VERSION = 2,
    TPZ_CONFIG_MASTER_REVISION = 3,
    /* Slots 4 and 5 describe the frame that the master was last set up for, not the chip: after
     * TPZ_SetParam(h, TPZ_PARAM_RESOLUTION, 4, TPZ_MODE_VERIFY), slot 4 keeps its value until the next
     * read, and after TPZ_ReadParams slot 5 may still say 0 for a chip that ran SSI and now runs BiSS C. */
    TPZ_CONFIG_DATA_LENGTH = 4,    /* Bits of this chip's frame, without the CRC. */
    TPZ_CONFIG_CRC_POLYNOMIAL = 5, /* 0x43, 0x25, or 0 in SSI. */
    TPZ_CONFIG_CHAIN_POSITION = 6, /* Which sensor of the chain this handle serves, 0 to 7; initially 0. */
    TPZ_CONFIG_MASTER_CLOCK = 7,   /* The master's clock code, 0 to 31 but not 16; initially 4, 2 MHz. */
    TPZ_CONFIG_USER_FLAG = 8,      /* 0 or 1; only stored. For another value the master keeps its flag. */
    TPZ_CONFIG_FRAME_RATE = 9,     /* The master's frame-rate code, 0 to 255; initially 99. */
    TPZ_CONFIG_LINE_TTL = 10       /* 1 drives the line as TTL, anything else as RS422; initially 0. */
};

/* The parameters that shape the sensor frame. The chip has more; ids run from 0 to TPZ_PARAM_COUNT - 1. */
enum TPZ_Param {
    TPZ_PARAM_RESOLUTION = 0,     /* The code of the position's length: codes 3 to 13 give 16 minus the code
                                   * (3 gives 13 bits, 13 gives 3); 16 to 31 give 11, 11, 10, 10, 9, 9, 8, 7,
                                   * 9, 8, 7, 6, 8, 7, 6, 5; 0, 1, 2, 14 and 15 give 13. */
    TPZ_PARAM_EXTENSION = 1,      /* 0 to 3: 0, 8, 12 or 24 bits above the position. */
    TPZ_PARAM_BISS_C = 2,         /* 1 BiSS C, 0 BiSS B. */
    TPZ_PARAM_SSI = 9,            /* 1 SSI in place of BiSS. */
    TPZ_PARAM_SSI_NO_STATUS = 15, /* 1 leaves the status bits out of an SSI frame. */
    TPZ_PARAM_STATUS_FORM = 16,   /* 1: error and warning bit, and CRC 0x43 or, in SSI, three copies. */
    TPZ_PARAM_SSI_GRAY = 18       /* 1 Gray-codes SSI data. */
};

enum TPZ_Size {
    TPZ_PARAM_COUNT = 41,
    TPZ_REGISTER_COUNT = 128,
    TPZ_CONFIGURATION_REGISTER_COUNT = 16,
    TPZ_INFO_TEXT_SIZE = 100
};

/* The elements that TPZ_ReadSens fills. */
enum TPZ_SensorValue {
    TPZ_SENS_EXTENSION = 0,
    TPZ_SENS_POSITION = 1,
    TPZ_SENS_STATUS = 2,
    TPZ_SENS_WARNING = 3,
    TPZ_SENS_COUNT = 4
};

/* ---- Handles ---- */

/* Stores the library's version in two elements, the minor number first: 6, 3.
 * Results: TPZ_INVALID_VALUE. */
TPZ_API int TPZ_CALL TPZ_GetDLLVersion(int* version);

/* Opens a handle, 1 to 256, and touches no device. Close every handle that is not 0, whatever the result.
 * Results: TPZ_INVALID_HANDLE when all 256 are open, TPZ_COMM_FAILED, TPZ_INVALID_VALUE. */
TPZ_API int TPZ_CALL TPZ_Open(int* handle);

/* Releases the handle and its adapter. */
TPZ_API int TPZ_CALL TPZ_Close(int handle);

/* Sets a TPZ_Config slot, which takes effect with the next transfer. A clock or frame-rate code out of range
 * is stored here, but the master keeps the one it had. After changing the chain position the image is that
 * of the other sensor until TPZ_ReadParams. Reads follow what the handle knows of the sensor at the new
 * position: what TPZ_ReadParams found of it, and what was written to it or read from it since. Where that
 * does not give its frame, as after a write to it, reads fail with TPZ_COMM_FAILED until TPZ_ReadParams.
 * Results: TPZ_INVALID_INDEX, TPZ_INVALID_VALUE for a chain position outside 0 to 7. */
TPZ_API int TPZ_CALL TPZ_SetConfig(int handle, int index, int value);

/* Reads a TPZ_Config slot; 0 on failure.
 * Results: TPZ_INVALID_INDEX. */
TPZ_API int TPZ_CALL TPZ_GetConfig(int handle, int index, int* value);

/* ---- The adapter ---- */

/* Releases the current adapter and opens one of the TPZ_Interface `type`. `device` is the end of the serial
 * number of a KV2U or KV3U adapter, or "" for any; it may be null only with TPZ_INTERFACE_NONE.
 * An adapter that opens stays selected even when its master is then refused. An adapter serves one handle at
 * a time: while one holds it, any other gets TPZ_INTERFACE_NOT_FOUND for it. Whatever the result, the handle
 * forgets the sensors that it has found: reads fail as before the first TPZ_ReadParams, and an image read
 * from a sensor before describes none of the line, also for TPZ_SaveMasterConfig.
 * Results: TPZ_INVALID_INTERFACE for a type above 6, TPZ_COMM_FAILED for types 1 to 3 and a null `device`,
 * TPZ_DRIVER_NOT_FOUND, TPZ_INTERFACE_NOT_FOUND, TPZ_UNSUPPORTED_MASTER, link results. */
TPZ_API int TPZ_CALL TPZ_SetInterface(int handle, unsigned type, const char* device);

/* Reads the selected TPZ_Interface; 0 on failure.
 * Results: TPZ_INTERFACE_NOT_FOUND. */
TPZ_API int TPZ_CALL TPZ_GetInterface(int handle, unsigned* type);

/* Copies the serial number of a KV2U or KV3U adapter into `text`, of TPZ_INFO_TEXT_SIZE bytes. `index` is 0.
 * Results: TPZ_INVALID_INTERFACE with any other interface, TPZ_INVALID_INDEX. */
TPZ_API int TPZ_CALL TPZ_GetInterfaceInfo(int handle, int index, char* text);

/* Starts up communication on the sensor line.
 * Results: link results. */
TPZ_API int TPZ_CALL TPZ_Initialize(int handle);

/* Writes the master's registers to a text file. Where no chain has been found since the last TPZ_SetInterface
 * and TPZ_ReadParams' last detection did not fail, the handle from then on takes it that there is one sensor:
 * on a chain, chain position 0 then reads the last sensor, whose frame the adapter receives first, as the
 * image describes it. An image read before the last TPZ_SetInterface describes no sensor: then reads fail
 * with TPZ_COMM_FAILED until TPZ_ReadParams.
 * Results: TPZ_COMM_FAILED also without an interface and when the file cannot be written or `file` is null,
 * link results. */
TPZ_API int TPZ_CALL TPZ_SaveMasterConfig(int handle, const char* file);

/* ---- Sensor values ---- */

/* Reads one cycle into the TPZ_SENS_COUNT elements of `values`, as TPZ_ReadSensCycles does. */
TPZ_API int TPZ_CALL TPZ_ReadSens(int handle, int* values);

/* Reads `count` cycles, below 2^29. Each array has `count` elements or is null. A count of 0 reads and writes
 * nothing, but checks as a read does and gives its results: TPZ_OK where a read could go ahead.
 *     extension  the bits above the position; not written when the chip sends none
 *     position   in steps of the chip's resolution
 *     status     with TPZ_PARAM_STATUS_FORM the error bit, else both status bits, the error bit above; as
 *                the chip sends them, 0 for an error or a warning and 1 for none; bits not sent read 1
 *     warning    with TPZ_PARAM_STATUS_FORM the warning bit, else not written
 *     index      the number of the cycle, from 0; in a run, the adapter's frame number: 32 bits that grow by
 *                1 a frame and wrap from 0xFFFFFFFF, which reads -1, to 0, so that a difference taken modulo
 *                2^32 counts the frames between two cycles
 * A KV2U or KV3U takes two or more cycles as one run at the rate of TPZ_CONFIG_FRAME_RATE. A KV1U, whose
 * master has three data channels, reads chains of three sensors at most: on a longer chain TPZ_ReadParams
 * succeeds, but reading fails with TPZ_COMM_FAILED at every chain position.
 * The values are valid with TPZ_OK and TPZ_FRAMES_LOST. TPZ_REPEATED_DATA_DIFFER delivers the cycles before
 * the one whose three SSI copies differ.
 * Results: those three, TPZ_COMM_FAILED also for a bad CRC, when no sensor is known at the chain position
 * and after a failed write that may have changed the frame, TPZ_INVALID_VALUE, link results. */
TPZ_API int TPZ_CALL TPZ_ReadSensCycles(int handle, int* extension, int* position, int* status, int* warning,
                                        int* index, int count);

/* ---- Parameters and the image ---- */

/* Finds the sensors on the line, by their registers 0, 3, 2 and 64, then reads registers 0 to 31 and 120 to
 * 127 into the image. A register that the chip refuses keeps its value in the image; only registers 0 and 3,
 * and with a master of version 0x83 all of 0 to 15, must answer. A refused register 16 or 120 ends its area:
 * 17 to 31, or 121 to 127, are not read and keep their values too. Register 15, the check byte, is computed.
 * It is not read from the chip: the image computes it anew after every change of registers 0 to 14, as a
 * CRC-8 of their low bytes in address order, polynomial 0x127 (x^8 + x^5 + x^2 + x + 1), most significant bit
 * first, from 0, with no reflection and no final XOR: 0 for fifteen zeros, 0x27 for register 14 alone at 1,
 * 0xF3 for register 0 alone at 1. The chip's register 15 holds what was last written to it, so after a
 * TPZ_SetParam the image may hold 0xA7 where TPZ_ReadRegister shows 0x30: only TPZ_WriteParams and
 * TPZ_SetRegister of register 15 send it, and TPZ_WriteEeprom stores it as register 31, which the chip checks
 * at power-up.
 * A value with reserved bits is corrected, in the chip too. It reads bank 0 and leaves it selected. Another
 * sensor of the chain that shows another bank is not read until TPZ_ReadParams at its position, nor are
 * those at the positions below it, whose frames come after its own.
 * It gives TPZ_SSI_REGISTER_ACCESS once an edit has left the image saying SSI or BiSS B: a TPZ_SetParam of
 * any parameter, also on an image never read, TPZ_SetRegister of register 0 or 2, or TPZ_LoadParams.
 * Every sensor of the chain must answer registers 0 and 3: where one refuses them, it fails with
 * TPZ_REGISTER_COMM_FAILED and reads fail until it succeeds; see "The image" for one that does not answer. A
 * chip that refuses the selection of bank 0 is taken to show bank 0, unless another bank was selected when
 * its bank was last known: then it fails with that code too and changes nothing. A chip that had another
 * bank selected is asked for register 64 after it acknowledges the selection, and gives TPZ_VERIFY_FAILED
 * where it still shows another. What a failing call read of the sensors stays, and so does the chain found
 * before, in doubt where this call found another; a failing call sets no chain and no bank that the handle
 * did not have.
 * Results: TPZ_VALUE_CORRECTED, TPZ_SSI_REGISTER_ACCESS, TPZ_VERIFY_FAILED, link results. */
TPZ_API int TPZ_CALL TPZ_ReadParams(int handle);

/* Writes registers 0 to 15 of the image to bank 0 of the chip, as TPZ_SetParam says, and as they are: also
 * an image never read, which is all zeros and says BiSS B. With `verify` not 0 they are read back, and each
 * of the TPZ_CONFIGURATION_REGISTER_COUNT `results` gets 1 for a match, else 0; otherwise `results` may be
 * null. Where the image has another protocol than the chip, the bit that changes it (register 0 bit 7,
 * register 2 bit 6) is written when the rest is done, and checked as "The image" says: TPZ_SWITCH_FAILED
 * where the chip shows another protocol. A chip outside BiSS C cannot show what it takes: its registers get
 * 0 in `results` and a verified call gives TPZ_SSI_REGISTER_ACCESS, after which what went to it unanswered
 * over SSI frames is unknown, as "The image" says.
 * Results: TPZ_VERIFY_FAILED, TPZ_SSI_REGISTER_ACCESS, TPZ_SWITCH_FAILED, link results. */
TPZ_API int TPZ_CALL TPZ_WriteParams(int handle, int verify, int* results);

/* Sets parameter `id` in a TPZ_Mode. When the transfer fails, the image gets the old value back, unless the
 * chip acknowledged the value and only reading it back failed; with TPZ_NO_INTERFACE it keeps the new one.
 * No parameter of a chip outside BiSS C can be verified, so neither can TPZ_PARAM_BISS_C nor TPZ_PARAM_SSI
 * where they take the chip out of BiSS C: the chip is written, the image keeps the new value and reads follow
 * it, and the call gives TPZ_SSI_REGISTER_ACCESS. The chip is reached as "The image" says. One that answers
 * in BiSS C while it runs SSI or BiSS B acknowledges, and a verified call keeps the value in the image. One
 * that answers nothing there is written over SSI frames, which a verified call cannot take for done: it
 * gives TPZ_SSI_REGISTER_ACCESS, the image gets the old value back, and the chip's registers of the parameter
 * are unknown, so that reads fail where they shape the frame, until it is written again without verification
 * (TPZ_MODE_WRITE). A write that changes the protocol that the chip runs by the record is checked as "The
 * image" says, and gives TPZ_SWITCH_FAILED where the chip shows another; the image then gets the old value
 * back. One that leaves that protocol as it is, whatever the image says, is not checked so: it goes as any
 * other write. The chip's configuration is in bank 0: with another bank selected (register 64), this selects
 * bank 0 for its writes and then the other bank again. Where nothing has told the bank, as on a new handle or
 * after a failed selection, it selects bank 0, asks register 64, and leaves bank 0 selected; one that still
 * shows another gives TPZ_VERIFY_FAILED. A selection that fails fails the call, with a link result. Results:
 * TPZ_INVALID_INDEX, TPZ_INVALID_VALUE when the value does not fit, TPZ_VERIFY_FAILED,
 * TPZ_SSI_REGISTER_ACCESS, TPZ_SWITCH_FAILED, link results. */
TPZ_API int TPZ_CALL TPZ_SetParam(int handle, unsigned id, unsigned value, unsigned mode);

/* Reads parameter `id` from the image.
 * Results: TPZ_INVALID_INDEX. */
TPZ_API int TPZ_CALL TPZ_GetParam(int handle, unsigned id, unsigned* value);

/* Sets register `address`, 0 to 127, in a TPZ_Mode. The image keeps the value even when the transfer fails;
 * a corrected value is not sent. Registers 0 to 63 are written in bank 0, as TPZ_SetParam says. A write of
 * register 0 or 2 that changes the protocol that the chip runs gives TPZ_SWITCH_FAILED where the chip then
 * shows another. As with TPZ_SetParam, writes to a chip outside BiSS C cannot be verified: their read-back
 * gives TPZ_COMM_FAILED, and a register that went to it unanswered over SSI frames is then unknown.
 * Results: TPZ_INVALID_INDEX, TPZ_INVALID_ADDRESS, TPZ_VALUE_CORRECTED, TPZ_NO_INTERFACE,
 * TPZ_INTERFACE_NOT_FOUND when the master cannot be set up, TPZ_COMM_FAILED, TPZ_VERIFY_FAILED,
 * TPZ_SWITCH_FAILED, link results when a bank cannot be selected. */
TPZ_API int TPZ_CALL TPZ_SetRegister(int handle, int address, unsigned value, unsigned mode);

/* Reads register `address`, 0 to 127, from the image.
 * Results: TPZ_INVALID_ADDRESS. */
TPZ_API int TPZ_CALL TPZ_GetRegister(int handle, int address, int* value);

/* Fills TPZ_REGISTER_COUNT `flags`: 1 where the last value stored in that register was corrected, else 0. */
TPZ_API int TPZ_CALL TPZ_GetCorrectedRegisters(int handle, int* flags);

/* Stores registers 0 to 15 and 120 to 127 of the image in the chip's non-volatile memory and verifies them,
 * in bank 0 as TPZ_SetParam says. The image is stored as it is: also one never read, which is all zeros and
 * says BiSS B. A chip that does not run BiSS C by the record, or whose image does not say so, is switched to
 * it meanwhile, and stays so if a later step fails. Each switch is checked as "The image" says: where the
 * chip does not answer in BiSS C after the switch to it, the call gives that link result, or
 * TPZ_SWITCH_FAILED where it shows another protocol, and reads fail until TPZ_ReadParams (TPZ_SwitchToBiss
 * first). A chip whose protocol the record does not tell is switched too. It ends with the image's protocol,
 * and gives TPZ_SWITCH_FAILED where the chip then shows another. The store options go back before the switch
 * back. On an image never read it stores zeros, leaves the chip in BiSS B and gives TPZ_OK: call
 * TPZ_ReadParams first.
 * Results: TPZ_VERIFY_FAILED, TPZ_SWITCH_FAILED, link results. */
TPZ_API int TPZ_CALL TPZ_WriteEeprom(int handle);

/* Brings a chip that runs SSI or BiSS B to BiSS C and reports, as 0 or 1, how it was configured: for SSI, and
 * for BiSS C. For a chip that takes the selection of bank 0 in BiSS C, the two are what its registers 2 and 0
 * hold, and it keeps its own format; one that runs BiSS C already gives TPZ_OK and keeps its registers, but
 * for register 64, which then selects bank 0. A chip that refuses the selection, as one without banks does,
 * is taken like one that does not answer: a refusal may be SSI frames read as BiSS C. For those, they are
 * what its non-volatile copy holds (registers 18 and 16), which need not be how it ran: a chip that this host
 * put in SSI without storing that with TPZ_WriteEeprom reports 0 for SSI. One without that copy
 * gives 1 and 0 and is left with a fallback format in place of its own: BiSS C, a 10-bit position and no
 * extension. So is a chip that holds its output high, as after a power-up with a bad check byte in its copy,
 * and the result is TPZ_SWITCH_FAILED when it then answers: call TPZ_ReadParams, which reads the fallback
 * format, then write the chip's own format (TPZ_WriteParams) and store it (TPZ_WriteEeprom). The two are
 * written only with TPZ_OK and TPZ_SWITCH_FAILED. A chip switched as one that does not answer gives
 * TPZ_SWITCH_FAILED too where it then shows registers 0 and 2 that are not BiSS C. The image is not changed:
 * call TPZ_ReadParams next.
 * Results: TPZ_SWITCH_FAILED, link results. */
TPZ_API int TPZ_CALL TPZ_SwitchToBiss(int handle, int* wasSsi, int* wasBissC);

/* ---- The chip's registers, past the image ---- */

/* Write or read `*count` registers from the low 8 bits of `address` upward; `values` has `*count` elements.
 * Registers 0 to 63 are those of the bank that register 64 selects, whichever that is. The registers end at
 * 127: `*count` is at most 128 minus that address; a larger count sends nothing and leaves `*count` as it is.
 * After a failed transfer `*count` is the number of registers done. The image is not touched, but reads
 * follow what these write to, or read from, registers 0 to 15 of bank 0 and register 64, which selects the
 * bank. Writes reach the chip as "The image" says; a chip that runs SSI or BiSS B by the record is not read.
 * Results: TPZ_INVALID_VALUE for a count of 0 or one past register 127, TPZ_SSI_REGISTER_ACCESS for a read
 * of a chip outside BiSS C, link results. */
TPZ_API int TPZ_CALL TPZ_WriteRegister(int handle, int address, int* count, const int* values);
TPZ_API int TPZ_CALL TPZ_ReadRegister(int handle, int address, int* count, int* values);

/* ---- Intel HEX files, with addresses 0 to 9999 ---- */

/* Saves registers 0 to 15 and 32 to 127 of the image, replacing the file.
 * Results: TPZ_FILE_NOT_WRITTEN, also for a null `file`. */
TPZ_API int TPZ_CALL TPZ_SaveParams(int handle, const char* file);

/* Loads a file of TPZ_SaveParams into the image, not into the chip. A bad file changes nothing: one that
 * TPZ_LoadRegister finds bad, and one that lacks any of bytes 0 to 111, as one of a single record does; bytes
 * 112 to 127 are not read. The file's
 * registers 0 to 15 also go to 16 to 31, the place of the non-volatile copy, and register 15 is computed
 * anew: after a save and a load, registers 16 to 31 are copies of 0 to 15, and register 15 is the check byte
 * of 0 to 14.
 * Results: TPZ_FILE_NOT_FOUND, also for a null `file`, TPZ_INVALID_FILE, TPZ_VALUE_CORRECTED. */
TPZ_API int TPZ_CALL TPZ_LoadParams(int handle, const char* file);

/* Saves `*count` values at the addresses from `start`. The file keeps every other byte that TPZ_LoadRegister
 * can read from it; an address below the last one written that neither the file nor the values give gets
 * 0xFF. A missing or empty file is
 * created; any other file that TPZ_LoadRegister cannot read is left as it is.
 * Results: TPZ_FILE_NOT_WRITTEN, also for a null `file`, for addresses out of range and for a file left as it
 * is. */
TPZ_API int TPZ_CALL TPZ_SaveRegister(int handle, const char* file, int start, int* count, const int* values);

/* Loads `*count` values from the addresses from `start`. At an address that the file lacks, `*count` becomes
 * the number loaded and the result is TPZ_INVALID_FILE. A file is read line by line up to the end record,
 * ":00000001FF" in upper case at the end of a line; what follows it is not read. A line ends with a line
 * feed, with or without a carriage return before it. Every line before the end record is a data record:
 * ':', two digits of count, four of address, "00", the data bytes and the checksum, two hexadecimal digits
 * each, in either case; anything after the checksum is ignored. Each record must start in a higher row of
 * 16 addresses than the one before: one that does not is passed over unread. The file is bad
 * (TPZ_INVALID_FILE) with an empty line, a line of more than 255 characters, any other record type, a line
 * not starting with ':', a wrong checksum, a record too short for its count, bytes beyond address 9999, or
 * no end record; then nothing is loaded.
 * Results: TPZ_FILE_NOT_FOUND, also for a null `file`, TPZ_INVALID_FILE. */
TPZ_API int TPZ_CALL TPZ_LoadRegister(int handle, const char* file, int start, int* count, int* values);

#ifdef __cplusplus
}
#endif

#endif

// Argument adapters, result builders and the error vocabulary.
#include "module/frame.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "module/errors.hpp"
#include "module/function.hpp"

namespace quarnel::py {

// ---------------------------------------------------------------- errors

void raise(PyObject* type, const std::string& message) {
    // Sized, so a message that quotes a caller's string keeps an embedded NUL and all after it.
    Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    // Decoding uses "replace", so bad UTF-8 bytes become replacement characters. If the decode
    // still fails, its own error stays pending and PyError is thrown anyway. Either way the caller
    // never returns.
    if (text) PyErr_SetObject(type, text.get());
    throw PyError{};
}
void raise_value_error(const std::string& message) { raise(PyExc_ValueError, message); }
void raise_type_error(const std::string& message) { raise(PyExc_TypeError, message); }
// The message is a C string copied by the interpreter, so a temporary built by the caller only
// needs to live until this call.
void raise_memory_error(const char* what) {
    PyErr_SetString(PyExc_MemoryError, what);
    throw PyError{};
}
void check_error() {
    if (PyErr_Occurred()) throw PyError{};
}

// Unlike the raise helpers, this only sets the error and returns, so the caller must still unwind.
// The exception type is created once and cached in a function static. It derives from
// BaseException, so a Python `except Exception` does not catch it. If creating the type fails, the
// creation error is left pending and the static stays null, so the next call tries again.
void raise_internal_failure(const char* what) {
    static PyObject* type = nullptr;
    if (!type) {
        type = PyErr_NewException("quarnel_ext.InternalFailure", PyExc_BaseException, nullptr);
        if (!type) return;
    }
    PyErr_SetString(type, what);
}

namespace {

// The returned pointer points into the qualname object that `holder` now owns, so it is valid only
// while `holder` lives. If the qualname or its UTF-8 form fails, the error is cleared and the
// type's tp_name is used instead.
const char* type_qualname_utf8(PyObject* obj, Ref& holder) {
    holder = Ref(PyType_GetQualName(Py_TYPE(obj)));
    if (!holder) { PyErr_Clear(); return Py_TYPE(obj)->tp_name; }
    const char* s = PyUnicode_AsUTF8(holder.get());
    if (!s) { PyErr_Clear(); return Py_TYPE(obj)->tp_name; }
    return s;
}

// Always throws with a TypeError set. The message quotes the object's type name, and `label` names
// the expected kind. The same labels are reused by ArrayView::current so the later check reports
// the same text.
[[noreturn]] void cannot_convert(PyObject* obj, const char* label) {
    Ref holder;
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to '%s'", type_qualname_utf8(obj, holder), label);
    throw PyError{};
}

constexpr const char* kVecLabel = "float64 1-D array";
constexpr const char* kMatLabel = "float64 2-D array";
constexpr const char* kNdLabel = "float64 array";
constexpr const char* kStrRefused = "a str cannot be taken as a list";

// Native-order NPY_DOUBLE is accepted without allocating. Any other descriptor passes only if
// NumPy reports it equivalent to a freshly made float64 descriptor, which is released right after
// the comparison.
bool is_f64(PyArrayObject* a) {
    PyArray_Descr* d = PyArray_DESCR(a);
    if (d->type_num == NPY_DOUBLE && PyArray_ISNBO(d->byteorder)) return true;
    PyArray_Descr* f64 = PyArray_DescrFromType(NPY_DOUBLE);
    const bool eq = PyArray_EquivTypes(d, f64);
    Py_DECREF(f64);
    return eq;
}

// ndim -1 accepts any number of dimensions. The result is the argument itself with no new
// reference, so it stays valid only while the call's argument slot holds it.
PyArrayObject* as_f64_array(PyObject* obj, int ndim, const char* label) {
    if (!PyArray_Check(obj)) cannot_convert(obj, label);
    auto* a = reinterpret_cast<PyArrayObject*>(obj);
    if ((ndim >= 0 && PyArray_NDIM(a) != ndim) || !is_f64(a)) cannot_convert(obj, label);
    return a;
}


// Matched by the type's short name ("bool_" or "bool") and a `__module__` exactly equal to
// "numpy". Python's own bool has the name "bool" but its module is "builtins", so it fails here.
// as_flag handles that bool first by identity.
bool is_numpy_bool_scalar(PyObject* obj) {
    PyTypeObject* t = Py_TYPE(obj);
    const char* dot = std::strrchr(t->tp_name, '.');
    const char* short_name = dot ? dot + 1 : t->tp_name;
    if (std::strcmp(short_name, "bool_") != 0 && std::strcmp(short_name, "bool") != 0) return false;
    Ref module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(t), "__module__"));
    if (!module) { PyErr_Clear(); return false; }
    return PyUnicode_Check(module.get()) && PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0;
}

}  // namespace

// ---------------------------------------------------------------- views

namespace {

// Both the data pointer and every stride must be multiples of alignof(double). A dimension of
// length 0 or 1 is never stepped along, so its stride is ignored. For example, shape (1, 3) with
// strides (4, 8) counts as aligned.
bool is_aligned(PyArrayObject* a) {
    if (reinterpret_cast<std::uintptr_t>(PyArray_DATA(a)) % alignof(double) != 0) return false;
    for (int d = 0; d < PyArray_NDIM(a); ++d)
        if (PyArray_DIM(a, d) > 1 && PyArray_STRIDE(a, d) % static_cast<npy_intp>(alignof(double)) != 0) return false;
    return true;
}

// An aligned private copy of a misaligned array. Where the strides are whole elements the
// copy keeps them (and so the layout and its contiguity): the byte range the array spans
// is copied to an aligned buffer at the same relative position. Otherwise (strides of odd
// byte counts, never contiguous) the values are copied into a fresh contiguous array.
Ref aligned_copy(PyArrayObject* a) {
    const int nd = PyArray_NDIM(a);
    npy_intp lo = 0, hi = 0;  // byte extent relative to the data pointer
    bool whole_strides = true;
    for (int d = 0; d < nd; ++d) {
        const npy_intp n = PyArray_DIM(a, d), s = PyArray_STRIDE(a, d);
        // A zero-length dimension means no element is ever read, so there is no span to copy, and
        // NumPy's own copy is used.
        if (n == 0) return Ref::checked(PyArray_NewCopy(a, NPY_KEEPORDER));
        if (s % static_cast<npy_intp>(sizeof(double)) != 0) whole_strides = false;
        // Negative strides extend the span below the data pointer and positive ones above it. For
        // example, 3 elements with stride -8 give lo = -16 and hi = 0.
        if (s < 0) lo += s * (n - 1);
        else hi += s * (n - 1);
    }
    if (!whole_strides) return Ref::checked(PyArray_NewCopy(a, NPY_KEEPORDER));
    // The span is a whole number of doubles because every stride is. In the example, (0 - (-16)) /
    // 8 + 1 = 3 words, copied from data - 16, so the data pointer lands 16 bytes into the buffer.
    npy_intp words = (hi - lo) / static_cast<npy_intp>(sizeof(double)) + 1;
    Ref buffer = Ref::checked(PyArray_SimpleNew(1, &words, NPY_DOUBLE));
    auto* base = static_cast<char*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(buffer.get())));
    std::memcpy(base, static_cast<const char*>(PyArray_DATA(a)) + lo, static_cast<std::size_t>(words) * sizeof(double));
    PyArray_Descr* descr = PyArray_DescrFromType(NPY_DOUBLE);  // stolen by the call below
    // The view reuses the argument's dims and strides and starts at base - lo, so every element
    // sits at the same offset from the data pointer as in the argument. The original array's
    // flags, such as contiguity, therefore still describe the copy.
    Ref view = Ref::checked(PyArray_NewFromDescr(&PyArray_Type, descr, nd, PyArray_DIMS(a), PyArray_STRIDES(a),
                                                 base - lo, 0, nullptr));
    // The buffer becomes the view's base, so it lives exactly as long as the view does.
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(view.get()), buffer.release()) < 0) throw PyError{};
    return view;
}

}  // namespace

// Runs on every access, because earlier conversions may have run Python code that changed the
// array. The error message carries the argument's name, unlike the first conversion, whose prefix
// comes from Args::conversion_failed.
PyArrayObject* ArrayView::current() const {
    if ((ndim_ >= 0 && PyArray_NDIM(array_) != ndim_) || !is_f64(array_)) {
        Ref holder;
        PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object cannot be converted to '%s'", name_,
                     type_qualname_utf8(reinterpret_cast<PyObject*>(array_), holder),
                     ndim_ == 1 ? kVecLabel : ndim_ == 2 ? kMatLabel : kNdLabel);
        throw PyError{};
    }
    // An aligned array is read in place, so changes made to it during the call are seen directly.
    if (is_aligned(array_)) return array_;
    // Made once, unless the array was changed since (then its data moved or was re-laid).
    if (!copy_ || copied_from_ != PyArray_DATA(array_) || PyArray_NDIM(copy_) != PyArray_NDIM(array_) ||
        !PyArray_CompareLists(PyArray_DIMS(copy_), PyArray_DIMS(array_), PyArray_NDIM(array_))) {
        // Each new copy is pushed onto the call's keep list, so earlier copies and any spans taken
        // from them stay valid until the call ends. `copy_` is only a borrowed pointer into that
        // list.
        Ref copy = aligned_copy(array_);
        copy_ = reinterpret_cast<PyArrayObject*>(copy.get());
        copied_from_ = PyArray_DATA(array_);
        keep_->push_back(std::move(copy));
    }
    return copy_;
}

// Contiguity is read from the argument, not the copy. An aligned copy keeps the argument's layout
// when strides are whole doubles, and a fresh copy would flag itself contiguous and hide a strided
// argument. For one dimension, either flag means the elements sit back to back, so the span length
// is dim 0.
std::span<const double> VecView::slice() const {
    PyArrayObject* a = current();
    if (!(PyArray_FLAGS(raw()) & (NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_F_CONTIGUOUS)))
        raise_type_error("The given array is not contiguous");
    return {static_cast<const double*>(PyArray_DATA(a)), static_cast<std::size_t>(PyArray_DIM(a, 0))};
}

std::vector<std::size_t> NdView::shape() const {
    PyArrayObject* a = current();
    std::vector<std::size_t> out;
    for (int d = 0; d < PyArray_NDIM(a); ++d) out.push_back(static_cast<std::size_t>(PyArray_DIM(a, d)));
    return out;
}

std::vector<std::ptrdiff_t> NdView::strides() const {
    PyArrayObject* a = current();
    std::vector<std::ptrdiff_t> out;
    for (int d = 0; d < PyArray_NDIM(a); ++d) out.push_back(PyArray_STRIDE(a, d));
    return out;
}

// current() is called only for its re-check, which may throw. The flag itself is then read from
// the argument, for the same reason as in slice().
bool MatView::c_contiguous() const {
    current();
    return (PyArray_FLAGS(raw()) & NPY_ARRAY_C_CONTIGUOUS) != 0;
}

// Always produces a new row-major buffer. float32 input is widened to double; any other dtype, or
// a number of dimensions other than 2, raises the one fixed TypeError.
Matrix extract_mat_f64(PyObject* obj) {
    constexpr const char* kMsg = "expected a 2D NumPy array of dtype float32 or float64";
    if (!PyArray_Check(obj)) raise_type_error(kMsg);
    auto* a = reinterpret_cast<PyArrayObject*>(obj);
    if (PyArray_NDIM(a) != 2) raise_type_error(kMsg);
    PyArray_Descr* d = PyArray_DESCR(a);
    PyArray_Descr* want = PyArray_DescrFromType(NPY_DOUBLE);
    const bool f64 = PyArray_EquivTypes(d, want);
    Py_DECREF(want);
    bool f32 = false;
    if (!f64) {
        want = PyArray_DescrFromType(NPY_FLOAT);
        f32 = PyArray_EquivTypes(d, want);
        Py_DECREF(want);
    }
    if (!f64 && !f32) raise_type_error(kMsg);
    Matrix m;
    m.rows = static_cast<std::size_t>(PyArray_DIM(a, 0));
    m.cols = static_cast<std::size_t>(PyArray_DIM(a, 1));
    const std::size_t count = m.rows * m.cols;  // the array exists, so the product fits
    m.buffer.reset(new double[count]);
    m.data = std::span<double>(m.buffer.get(), count);
    // Nothing to copy; a zero-size array may still have 2**59 rows to walk.
    if (count == 0) return m;
    const char* base = static_cast<const char*>(PyArray_DATA(a));
    const npy_intp rs = PyArray_STRIDE(a, 0), cs = PyArray_STRIDE(a, 1);
    // A native C-contiguous float64 array already has the output layout, so one memcpy copies it.
    if (f64 && PyArray_IS_C_CONTIGUOUS(a)) {
        std::memcpy(m.data.data(), base, count * sizeof(double));
        return m;
    }
    double* out = m.data.data();
    for (std::size_t i = 0; i < m.rows; ++i) {
        // Strides are signed byte counts, so rows and columns may run backwards. Each element is
        // read through memcpy, which works on addresses that are not aligned.
        const char* row = base + static_cast<npy_intp>(i) * rs;
        for (std::size_t j = 0; j < m.cols; ++j) {
            const char* p = row + static_cast<npy_intp>(j) * cs;
            if (f64) {
                double v;
                std::memcpy(&v, p, sizeof v);
                *out++ = v;
            } else {
                float v;
                std::memcpy(&v, p, sizeof v);
                *out++ = static_cast<double>(v);
            }
        }
    }
    return m;
}

// ---------------------------------------------------------------- arguments

const char* Args::name(std::size_t i) const { return table_.names[i].c_str(); }

// TypeError exactly (not a subclass) gets the "argument '{}': " prefix, keeping its cause.
void Args::conversion_failed(std::size_t i) const {
    // Only an exact TypeError is rewritten. A subclass, or any other exception, is put back
    // unchanged before PyError is thrown.
    if (PyErr_Occurred() && PyErr_GivenExceptionMatches(PyErr_Occurred(), PyExc_TypeError)) {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        if (type == PyExc_TypeError) {
            PyErr_NormalizeException(&type, &value, &tb);
            // The original `__cause__` is carried over to the new exception. Its traceback and
            // context are dropped together with the original exception.
            Ref cause(value ? PyException_GetCause(value) : nullptr);
            // A TypeError with no value still gets the prefix, with an empty message after it.
            Ref text(value ? PyObject_Str(value) : PyUnicode_FromString(""));
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
            // If any of these steps fail, the original exception is already gone, and the new
            // failure is the one left pending.
            if (!text) throw PyError{};
            Ref msg(PyUnicode_FromFormat("argument '%s': %U", name(i), text.get()));
            if (!msg) throw PyError{};
            Ref exc(PyObject_CallOneArg(PyExc_TypeError, msg.get()));
            if (!exc) throw PyError{};
            if (cause) PyException_SetCause(exc.get(), cause.release());
            PyErr_SetObject(PyExc_TypeError, exc.get());
        } else {
            PyErr_Restore(type, value, tb);
        }
    }
    throw PyError{};
}

namespace {

// Scalar conversions; each throws PyError with the interpreter's own message.
double as_f64(PyObject* obj) {
    // PyFloat_AsDouble also accepts objects with `__float__` or `__index__`. -1.0 is both a valid
    // result and its error sign, so the pending error decides which it is.
    if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) throw PyError{};
    return v;
}

// TypeError for a non-integer, OverflowError when negative or too large.
std::uint64_t as_u64(PyObject* obj) {
    // Exact ints are used as they are. Anything else goes through `__index__`, so a float is
    // refused with TypeError rather than truncated.
    Ref idx(PyLong_CheckExact(obj) ? Py_NewRef(obj) : PyNumber_Index(obj));
    if (!idx) throw PyError{};
    const unsigned long long v = PyLong_AsUnsignedLongLong(idx.get());
    // All ones is both the largest value and the error sign, so the pending error decides.
    // Negative numbers fail here with OverflowError.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PyError{};
    return v;
}

std::int64_t as_i64(PyObject* obj) {
    Ref idx(PyLong_CheckExact(obj) ? Py_NewRef(obj) : PyNumber_Index(obj));
    if (!idx) throw PyError{};
    const long long v = PyLong_AsLongLong(idx.get());
    if (v == -1 && PyErr_Occurred()) throw PyError{};
    return v;
}

// Only True, False and NumPy bool scalars are accepted. Integers such as 1 are refused with the
// usual "cannot be converted to 'bool'" TypeError.
bool as_flag(PyObject* obj) {
    if (obj == Py_True) return true;
    if (obj == Py_False) return false;
    if (!is_numpy_bool_scalar(obj)) cannot_convert(obj, "bool");
    const int t = PyObject_IsTrue(obj);
    // A failing truth test has its error replaced by a TypeError that names the type.
    if (t < 0) {
        PyErr_Clear();
        Ref holder;
        PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion",
                     type_qualname_utf8(obj, holder));
        throw PyError{};
    }
    return t != 0;
}

// UTF-8 text of a str; valid while the object lives (the interpreter caches it).
std::string_view as_str(PyObject* obj) {
    if (!PyUnicode_Check(obj)) cannot_convert(obj, "str");
    Py_ssize_t len = 0;
    const char* s = PyUnicode_AsUTF8AndSize(obj, &len);
    if (!s) throw PyError{};
    return {s, static_cast<std::size_t>(len)};
}

// The walk shared by the sequence adapters: a str and a non-sequence are refused, then
// each item is handed to `take` (as an owned reference) in iteration order.
template <class Take>
void for_each_item(PyObject* obj, Take&& take) {
    // A str is itself a sequence, so it has to be refused first. Otherwise each character would
    // become an item.
    if (PyUnicode_Check(obj)) raise_type_error(kStrRefused);
    if (!PySequence_Check(obj)) cannot_convert(obj, "Sequence");
    Ref it(PyObject_GetIter(obj));
    if (!it) throw PyError{};
    while (PyObject* item = PyIter_Next(it.get())) take(Ref(item));
    // PyIter_Next returns NULL both at the end and on error, so the pending-error check tells the
    // two apart.
    check_error();
}

// Room for a sequence's reported length; a failing length query reserves nothing, and a
// length beyond what a vector can hold is left to the pushes to report.
template <class V>
void reserve_reported_length(PyObject* obj, V& out) {
    // Applies the same refusals as for_each_item, so no length is asked of an object that the walk
    // will refuse. The length is only a hint: the items actually iterated decide the final size.
    if (PyUnicode_Check(obj) || !PySequence_Check(obj)) return;
    const Py_ssize_t len = PySequence_Size(obj);
    if (len < 0) PyErr_Clear();
    else if (static_cast<std::size_t>(len) <= out.max_size()) out.reserve(static_cast<std::size_t>(len));
}

}  // namespace

VecView Args::vec(std::size_t i) const {
    // Each view keeps a pointer to keep_alive_, so a view must not be used after this Args is
    // gone.
    return converted(i, [&] { return VecView(as_f64_array(slots_[i], 1, kVecLabel), name(i), 1, &keep_alive_); });
}

MatView Args::mat(std::size_t i) const {
    return converted(i, [&] { return MatView(as_f64_array(slots_[i], 2, kMatLabel), name(i), 2, &keep_alive_); });
}

NdView Args::nd(std::size_t i) const {
    return converted(i, [&] { return NdView(as_f64_array(slots_[i], -1, kNdLabel), name(i), -1, &keep_alive_); });
}

std::vector<VecView> Args::vec_seq(std::size_t i) const {
    return converted(i, [&] {
        std::vector<VecView> out;
        reserve_reported_length(slots_[i], out);
        for_each_item(slots_[i], [&](Ref item) {
            out.emplace_back(as_f64_array(item.get(), 1, kVecLabel), name(i), 1, &keep_alive_);
            // Items may be made by the iteration (rows of a 2-D array): keep them for the call.
            keep_alive_.push_back(std::move(item));
        });
        return out;
    });
}

double Args::f64(std::size_t i) const {
    // Exact floats skip the lambda and the try block entirely. Every other object takes the full
    // conversion, which adds the argument-name prefix on failure.
    if (PyFloat_CheckExact(slots_[i])) return PyFloat_AS_DOUBLE(slots_[i]);  // the common case, no try
    return converted(i, [&] { return as_f64(slots_[i]); });
}

std::uint64_t Args::u64(std::size_t i) const {
    return converted(i, [&] { return as_u64(slots_[i]); });
}

std::vector<std::uint64_t> Args::u64_seq(std::size_t i) const {
    return converted(i, [&] {
        std::vector<std::uint64_t> out;
        for_each_item(slots_[i], [&](Ref item) { out.push_back(as_u64(item.get())); });
        return out;
    });
}

std::vector<double> Args::f64_seq(std::size_t i) const {
    return converted(i, [&] {
        std::vector<double> out;
        reserve_reported_length(slots_[i], out);
        for_each_item(slots_[i], [&](Ref item) { out.push_back(as_f64(item.get())); });
        return out;
    });
}

std::int64_t Args::i64(std::size_t i) const {
    return converted(i, [&] { return as_i64(slots_[i]); });
}

bool Args::flag(std::size_t i) const {
    return converted(i, [&] { return as_flag(slots_[i]); });
}

std::string_view Args::str(std::size_t i) const {
    return converted(i, [&] { return as_str(slots_[i]); });
}

std::optional<std::vector<std::string>> Args::str_list(std::size_t i) const {
    // None gives no list before any conversion runs. Each item's UTF-8 text is copied into a
    // std::string, so the result does not depend on the items staying alive.
    if (slots_[i] == Py_None) return std::nullopt;
    return converted(i, [&] {
        std::vector<std::string> out;
        for_each_item(slots_[i], [&](Ref item) { out.emplace_back(as_str(item.get())); });
        return std::optional(std::move(out));
    });
}

// ---------------------------------------------------------------- results

namespace {

[[noreturn]] void result_too_large(const std::string& shape, const char* type) {
    // The temporary message lives until the end of this full expression, and raise_memory_error
    // copies it before throwing.
    raise_memory_error(("cannot allocate a result array of shape (" + shape + ") and dtype " + type).c_str());
}

const char* dtype_name(int type_num) {
    switch (type_num) {
        case NPY_DOUBLE: return "float64";
        case NPY_INT64: return "int64";
        case NPY_INT8: return "int8";
        // The only other type number new_array is called with is NPY_BOOL.
        default: return "bool";
    }
}

std::string shape_text(int nd, const std::size_t* dims) {
    // One dimension prints like a Python one-tuple, for example "5,". Two print as "3, 4".
    return nd == 1 ? std::to_string(dims[0]) + "," : std::to_string(dims[0]) + ", " + std::to_string(dims[1]);
}

template <class T>
NewArray<T> new_array(int type_num, int nd, const std::size_t* sizes, std::size_t count) {
    npy_intp dims[2] = {0, 0};
    for (int d = 0; d < nd; ++d) {
        // Each size must fit npy_intp before the narrowing cast below.
        if (sizes[d] > static_cast<std::size_t>(std::numeric_limits<npy_intp>::max()))
            result_too_large(shape_text(nd, sizes), dtype_name(type_num));
        dims[d] = static_cast<npy_intp>(sizes[d]);
    }
    // The total byte size must fit npy_intp too. For doubles, a count above max/8 is refused
    // before NumPy is asked.
    if (count > static_cast<std::size_t>(std::numeric_limits<npy_intp>::max()) / sizeof(T))
        result_too_large(shape_text(nd, sizes), dtype_name(type_num));
    PyObject* obj = PyArray_SimpleNew(nd, dims, type_num);
    // NumPy's own MemoryError is replaced by the message that names the shape and dtype. Any other
    // failure keeps its error.
    if (!obj && PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        result_too_large(shape_text(nd, sizes), dtype_name(type_num));
    }
    if (!obj) throw PyError{};
    // `count` is taken from the caller as the number of elements and becomes the span length.
    return NewArray<T>{Ref(obj), std::span<T>(static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(obj))), count)};
}

npy_intp dim_of(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<npy_intp>::max()))
        result_too_large(std::to_string(n) + ",", "float64");
    return static_cast<npy_intp>(n);
}

void free_vector_capsule(PyObject* capsule) {
    // Runs when the capsule is freed, that is, when the last array using it as its base is gone.
    // It then deletes the heap vector that the array's data points into.
    delete static_cast<std::vector<double>*>(PyCapsule_GetPointer(capsule, "quarnel.buffer"));
}

}  // namespace

NewArray<double> new_f64(std::size_t n) { return new_array<double>(NPY_DOUBLE, 1, &n, n); }

NewArray<double> new_f64_2d(std::size_t rows, std::size_t cols) {
    const std::size_t d[2] = {rows, cols};
    // The product is checked before multiplying so it cannot wrap in size_t. For example, rows =
    // 2^33 and cols = 2^32 exceed 2^64 and raise MemoryError. Zero columns skip the division.
    if (cols != 0 && rows > std::numeric_limits<std::size_t>::max() / cols) result_too_large(shape_text(2, d), "float64");
    return new_array<double>(NPY_DOUBLE, 2, d, rows * cols);
}

NewArray<std::int64_t> new_i64(std::size_t n) { return new_array<std::int64_t>(NPY_INT64, 1, &n, n); }

NewArray<std::int8_t> new_i8(std::size_t n) { return new_array<std::int8_t>(NPY_INT8, 1, &n, n); }

NewArray<bool> new_bool(std::size_t n) {
    // new_array's span stores elements as C++ bool, so bool must be one byte to match NPY_BOOL.
    static_assert(sizeof(bool) == 1);
    return new_array<bool>(NPY_BOOL, 1, &n, n);
}

Ref array_from(std::vector<double>&& v, std::size_t rows, std::size_t cols) {
    if (rows * cols != v.size()) throw std::logic_error("result shape does not match its buffer");
    // The vector moves to the heap, so its buffer address stays fixed. The capsule then takes
    // ownership, and from that point any failure frees the vector through the capsule.
    auto* owned = new std::vector<double>(std::move(v));
    Ref capsule(PyCapsule_New(owned, "quarnel.buffer", free_vector_capsule));
    // The capsule was not made, so nothing else owns the vector yet and it is deleted here.
    if (!capsule) { delete owned; throw PyError{}; }
    npy_intp dims[2] = {dim_of(rows), dim_of(cols)};
    // The array only borrows this buffer. The capsule, set as its base below, is what keeps the
    // buffer alive.
    PyObject* arr = PyArray_SimpleNewFromData(2, dims, NPY_DOUBLE, owned->data());
    if (!arr) throw PyError{};
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(arr), capsule.release()) < 0) {
        Py_DECREF(arr);
        throw PyError{};
    }
    return Ref(arr);
}

Ref array_from(std::vector<double>&& v) {
    auto* owned = new std::vector<double>(std::move(v));
    Ref capsule(PyCapsule_New(owned, "quarnel.buffer", free_vector_capsule));
    if (!capsule) { delete owned; throw PyError{}; }
    npy_intp dims[1] = {dim_of(owned->size())};
    PyObject* arr = PyArray_SimpleNewFromData(1, dims, NPY_DOUBLE, owned->data());
    if (!arr) throw PyError{};
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(arr), capsule.release()) < 0) {
        Py_DECREF(arr);
        throw PyError{};
    }
    return Ref(arr);
}

Ref array_copy(std::span<const double> v) {
    NewArray<double> out = new_f64(v.size());
    // Copying is skipped for an empty span, whose data pointer may be null.
    if (!v.empty()) std::memcpy(out.data.data(), v.data(), v.size() * sizeof(double));
    return std::move(out.obj);
}

namespace {
PyObject* tuple_of(std::initializer_list<TupleItem*> items) {
    Ref t = Ref::checked(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t k = 0;
    // PyTuple_SET_ITEM takes over each released reference, in argument order. If PyTuple_New
    // throws, the items still own their objects and free them.
    for (TupleItem* item : items) PyTuple_SET_ITEM(t.get(), k++, item->release());
    return t.release();
}
}  // namespace

// All items are built and owned before this call, so a failure in building a later item frees the
// earlier ones.
PyObject* make_tuple(TupleItem a, TupleItem b) { return tuple_of({&a, &b}); }
PyObject* make_tuple(TupleItem a, TupleItem b, TupleItem c) { return tuple_of({&a, &b, &c}); }

// Throws PyError if the dict cannot be created, so a Dict always holds one.
Dict::Dict() : d_(Ref::checked(PyDict_New())) {}

Dict& Dict::set(const char* key, PyObject* value_owned) {
    // `v` owns the value even when the insert fails, so the value is always consumed. A NULL
    // value, for example from a failed builder, throws with its error still pending.
    Ref v(value_owned);
    if (!v || PyDict_SetItemString(d_.get(), key, v.get()) < 0) throw PyError{};
    return *this;
}

}  // namespace quarnel::py

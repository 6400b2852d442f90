// libsndfile decodes MP3 through mpg123, which prints its own notes on a damaged stream to
// stderr ("Note: Illegal Audio-MPEG-Header", "Giving up resync"), beside the renderer's one line
// saying where the file is damaged. libsndfile offers no way to set mpg123's parameters, so the
// renderer makes mpg123's handles itself: the library's own mpg123_new, then MPG123_QUIET. The
// renderer's definition comes first in the process's symbol lookup, so libsndfile calls it.

#include <dlfcn.h>
#include <mpg123.h>

extern "C" mpg123_handle* mpg123_new (const char* decoder, int* error)
{
    using New = mpg123_handle* (*) (const char*, int*);
    using Param = int (*) (mpg123_handle*, enum mpg123_parms, long, double);
    static const auto makeHandle = reinterpret_cast<New> (::dlsym (RTLD_NEXT, "mpg123_new"));
    static const auto setParameter = reinterpret_cast<Param> (::dlsym (RTLD_NEXT, "mpg123_param"));

    if (makeHandle == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;

        return nullptr;
    }

    auto* handle = makeHandle (decoder, error);

    if (handle != nullptr && setParameter != nullptr)
        setParameter (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    return handle;
}

/* A caller of the library: uses only the public header. */
#include <stdio.h>
#include <string.h>

#include <kqapi.h>

int main(void)
{
    char *text = KQMalloc(16);
    if (text == NULL)
        return 1;
    strcpy(text, "kqapi example");
    printf("%s\n", text);
    KQFree(text);
    return 0;
}

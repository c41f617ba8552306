# Rules of the code generators (tools/) append to KQ_GENERATED_SOURCES here.

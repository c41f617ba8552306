#
# KQInitialization
#
init
#
# KQGetMultipleSchemas
#
gms
0
T
F
T
2
Orders
Missing
#
# KQGetServerInfo
#
gsi
7
55
140
139
4
246
305
333
#
# KQSetMultipleFields
#
smsf
Orders
1
8
T
1
T
Summary
F
T
1
T
2
F
F
F
F
F
F
F
F
F
F
#
# KQGetMultipleFields
#
gmsf
Orders
3
1
8
12345
#
# KQGetMultipleVUIs
#
gmv
Orders
F
0
#
# KQTermination
#
term

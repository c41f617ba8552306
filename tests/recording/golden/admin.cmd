#
# KQInitialization
#
init
#
# KQGetListGroup
#
glg
T
Demo
<password here>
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
# KQVerifyUser
#
ver
#
# KQSetServerInfo
#
ssi
2
151
4
****
30
2
5
#
# KQGetServerStatistics
#
gss
1
3
#
# KQGetListSQL
#
glsql
+****select name, id from forms
10
T
#
# KQExecuteProcess
#
proc
+****run nightly
T
#
# KQGetListSQLForActiveLink
#
sqlal
Link
1
0
0
0
0
10
T
T
#
# KQSetSupportFile
#
sfl
1
Orders
0
3
****** FILE NAME ******
#
# KQGetSupportFile
#
gfl
1
Orders
0
3
****** FILE NAME ******
#
# KQDeleteSupportFile
#
dfl
1
Orders
0
3
#
# KQExpandCharMenu
#
ec
1
2
Open
1
Open
Closed
1
Closed
#
# KQGetAlertCount
#
gac
0
#
# KQGetServerInfo
#
gsi
1
182
#
# KQTermination
#
term

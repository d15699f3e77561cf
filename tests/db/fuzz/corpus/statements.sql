SELECT 'a''b', "c\"d", `e` FROM t -- x
# y
/*!40101 SET NAMES big5 */; SET @a = (1, 2), NAMES x